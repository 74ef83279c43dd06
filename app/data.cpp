/*
 * Holds the stored settings and the data module that owns the template, link map, runtime and a
 * queue of resource requests. TSpecSettings reads and writes language names and grid values under
 * kSettingsKey through an ISettingsStore. A value that fails to read, or a failure of the whole
 * load or save, leaves the fields as they were. TDM builds the settings, template, link map and
 * runtime in that order, because each later object takes pointers to earlier ones, and it releases
 * them in reverse after saving the settings. A repeating timer takes one queued request per tick,
 * parses it into a point and a resource name, and shows that resource; links clicked in a shown
 * resource show further resources from the same template.
 */
#include "app/data.h"

#include <QTimer>
#include <exception>

#include "app/textres.h"
#include "engine/runtime.h"
#include "expr/typecvt.h"
#include "model/core.h"
#include "platform/errorwindow.h"
#include "platform/settings.h"

// Starts as null; the screen form checks it before use.
TDM* DM = nullptr;

// ---------------------------------------------------------------------------------------------
// Settings.

void TSpecSettings::SetDefaults() {
  SetDefaultLanguages("English", "Russian", "Ukrainian");
  SetDefaultGrid(1, 1, false);
}

void TSpecSettings::SetDefaultLanguages(const std::string& Name1, const std::string& Name2,
                                        const std::string& Name3) {
  this->Name1 = Name1;
  this->Name2 = Name2;
  this->Name3 = Name3;
}

void TSpecSettings::SetDefaultGrid(std::int32_t X, std::int32_t Y, bool Display) {
  GridX = X;
  GridY = Y;
  GridDisplay = Display;
}

// Defaults are applied only after a store opens and before the key is tried. A missing key
// therefore leaves the defaults in place, while a missing store leaves the fields untouched.
void TSpecSettings::Load() {
  try {
    std::unique_ptr<ISettingsStore> store = OpenSettingsStore();
    if (!store) return;
    SetDefaults();
    if (!store->OpenKeyReadOnly(std::string("\\") + kSettingsKey)) return;
    LoadLanguages(*store);
    LoadGrid(*store);
    store->CloseKey();
  } catch (...) {
    // Silent: the fields keep what they had.
  }
}

void TSpecSettings::Save() {
  try {
    std::unique_ptr<ISettingsStore> store = OpenSettingsStore();
    if (!store) return;
    // The settings key is opened for writing, and then each group is written into its own subkey
    // through InSubkey.
    if (!store->OpenKey(std::string("\\") + kSettingsKey, true)) return;
    SaveLanguages(*store);
    SaveGrid(*store);
    store->CloseKey();
  } catch (...) {
    // Silent.
  }
}

// Remembers the current key, opens the subkey relative to it, runs Body only if that succeeded,
// and then reopens the remembered key, so the next subkey is found beside this one. The remembered
// path is held in fields, so InSubkey calls must not nest.
void TSpecSettings::InSubkey(ISettingsStore& Store, const char* Key, bool ReadOnly,
                             const std::function<void()>& Body) {
  RememberKey(Store, ReadOnly);
  if (ReadOnly ? Store.OpenKeyReadOnly(Key) : Store.OpenKey(Key, true)) {
    Body();
    Store.CloseKey();
  }
  ReturnToKey(Store);
}

void TSpecSettings::LoadLanguages(ISettingsStore& Store) {
  InSubkey(Store, kLanguagesKey, true, [&] {
    ReadStringValue(Store, "Name1", Name1);
    ReadStringValue(Store, "Name2", Name2);
    ReadStringValue(Store, "Name3", Name3);
  });
}

void TSpecSettings::LoadGrid(ISettingsStore& Store) {
  InSubkey(Store, kGridKey, true, [&] {
    ReadIntegerValue(Store, "X", GridX);
    ReadIntegerValue(Store, "Y", GridY);
    ReadBoolValue(Store, "Display", GridDisplay);
  });
}

// A value that cannot be written is skipped.
void TSpecSettings::SaveLanguages(ISettingsStore& Store) {
  InSubkey(Store, kLanguagesKey, false, [&] {
    Store.WriteString("Name1", Name1);
    Store.WriteString("Name2", Name2);
    Store.WriteString("Name3", Name3);
  });
}

void TSpecSettings::SaveGrid(ISettingsStore& Store) {
  InSubkey(Store, kGridKey, false, [&] {
    Store.WriteInteger("X", GridX);
    Store.WriteInteger("Y", GridY);
    Store.WriteInteger("Display", GridDisplay ? 1 : 0);
  });
}

void TSpecSettings::ReadStringValue(ISettingsStore& Store, const std::string& Name,
                                    std::string& Field) {
  std::string value;
  try {
    if (!Store.ReadString(Name, value)) value.clear();
  } catch (...) {
    value.clear();
  }
  // An empty or unreadable value keeps the field, so a name is replaced only by a non-empty stored
  // one.
  if (!value.empty()) Field = value;
}

void TSpecSettings::ReadIntegerValue(ISettingsStore& Store, const std::string& Name,
                                     std::int32_t& Field) {
  try {
    std::int32_t value = 0;
    // Only a successful read changes the field.
    if (Store.ReadInteger(Name, value)) Field = value;
  } catch (...) {
    // The field keeps its value.
  }
}

void TSpecSettings::ReadBoolValue(ISettingsStore& Store, const std::string& Name, bool& Field) {
  try {
    std::int32_t value = 0;
    // Any nonzero integer reads as true, which matches the 1 or 0 that SaveGrid writes.
    if (Store.ReadInteger(Name, value)) Field = value != 0;
  } catch (...) {
    // The field keeps its value.
  }
}

void TSpecSettings::RememberKey(ISettingsStore& Store, bool ReadOnly) {
  SavedKeyPath = Store.CurrentPath();
  SavedKeyReadOnly = ReadOnly;
}

void TSpecSettings::ReturnToKey(ISettingsStore& Store) {
  // The leading backslash opens the remembered path from the root, not below the current key. The
  // open mode is the one that was remembered.
  const std::string path = "\\" + SavedKeyPath;
  if (SavedKeyReadOnly) {
    Store.OpenKeyReadOnly(path);
  } else {
    Store.OpenKey(path, true);
  }
}

// ---------------------------------------------------------------------------------------------
// Data module.

TDM::TDM(QObject* parent) : QObject(parent) {
  setObjectName("DM");
  DataModuleCreate(this);
}

TDM::~TDM() {
  DataModuleDestroy(this);
}

void TDM::DataModuleCreate(QObject*) {
  // The order matters: the link map takes the template, and the runtime takes both, so they are
  // made after them. The settings are loaded as soon as they exist.
  Settings = std::make_unique<TSpecSettings>();
  Settings->Load();
  Template = std::make_unique<TSpecTemplate>();
  LinkMap = std::make_unique<TSpecLinkMap>(Template.get());
  RunTime = std::make_unique<TSpecRunTime>(Template.get(), LinkMap.get());
  ResourceQueue.clear();
  ResourceTimer = new QTimer(this);
  ResourceTimer->setObjectName("ResourceTimer");
  ResourceTimer->setInterval(kResourceTimerMilliseconds);
  connect(ResourceTimer, &QTimer::timeout, this, [this] {
    // No exception crosses the event loop.
    try {
      ResourceTimerTimer(ResourceTimer);
    } catch (const std::exception& e) {
      ShowError(e);
    } catch (...) {
      ShowError("Unknown error");
    }
  });
  // The timer repeats; each tick stops it and starts it again around its work.
  ResourceTimer->start();
}

void TDM::DataModuleDestroy(QObject*) {
  // The settings are saved first. The timer is stopped so that no tick reaches the objects being
  // released, and the runtime goes before the link map and the template it points to.
  if (Settings) Settings->Save();
  Settings.reset();
  if (ResourceTimer) ResourceTimer->stop();
  RunTime.reset();
  LinkMap.reset();
  Template.reset();
  ResourceQueue.clear();
}

void TDM::ShowResourceAt(int X, int Y, const std::string& Name) {
  // Only a name the template knows is shown; any other name is ignored without a message.
  if (Template && Template->IndexOfResource(Name) >= 0) ShowResource(X, Y, Name);
}

void TDM::ShowResource(int X, int Y, const std::string& Name) {
  if (!Template) return;
  // Links clicked in the shown resource come back to PopupLinkClicked, so one popup can open the
  // next.
  ShowTemplateResource(*Template, X, Y, Name,
                       [this](THyperText* Sender, const std::string& aLinkId) {
                         PopupLinkClicked(Sender, aLinkId);
                       });
}

void TDM::PopupLinkClicked(THyperText* Sender, const std::string& aLinkId) {
  // The next resource opens at the point that PopupLinkPoint gives for the clicked popup.
  const QPoint at = PopupLinkPoint(Sender);
  ShowResourceAt(at.x(), at.y(), aLinkId);
}

// A request has fixed-width fields: five characters for X, five for Y, then the name from offset
// 10. A request of 14 characters has a 4-character name, and one of 10 or fewer has an empty name.
// A field that starts past the end, or whose text TryTextToInt rejects, reads as 0.
void TDM::ParseResourceRequest(const std::string& Request, int& X, int& Y, std::string& Name) {
  auto field = [&Request](std::size_t from, std::size_t count) {
    std::int32_t value = 0;
    if (from >= Request.size() || !TryTextToInt(Request.substr(from, count), value)) value = 0;
    return static_cast<int>(value);
  };
  Name = Request.size() > 10 ? Request.substr(10) : std::string();
  X = field(0, 5);
  Y = field(5, 5);
}

void TDM::ResourceTimerTimer(QObject*) {
  // Stopped while the request is handled, so the next tick comes a full interval after this work
  // ends.
  ResourceTimer->stop();
  if (!ResourceQueue.empty()) {
    // Requests are handled first in, first out, one per tick.
    const std::string request = ResourceQueue.front();
    ResourceQueue.erase(ResourceQueue.begin());
    int x = 0;
    int y = 0;
    std::string name;
    ParseResourceRequest(request, x, y, name);
    ShowResource(x, y, name);
  }
  ResourceTimer->start();
}
