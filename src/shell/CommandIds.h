#pragma once

namespace Rivaze::Common::CommandIds {

// The application's own commands; the framework's standard ids (4097 quit,
// 4098 delete, 4102 select all, 4103 deselect all) are used as they are.
inline constexpr int kPreferences = 12;
inline constexpr int kMainWindow = 22;
inline constexpr int kOpenManual = 25;
inline constexpr int kAbout = 26;
inline constexpr int kCheckForUpdates = 27;

// Commands of the main window and the program list that the menus show.
inline constexpr int kResetGlobalSettings = 1;
inline constexpr int kLoadFavorites = 7;
inline constexpr int kSaveFavorites = 8;
inline constexpr int kDuplicateProgram = 18;
inline constexpr int kSendAllPrograms = 28;
inline constexpr int kReceiveAllPrograms = 29;
inline constexpr int kSendProgram = 30;
inline constexpr int kReceiveProgram = 31;
inline constexpr int kSendFavorites = 32;
inline constexpr int kReceiveFavorites = 33;
inline constexpr int kSendGlobalSettings = 34;
inline constexpr int kReceiveGlobalSettings = 35;
inline constexpr int kSendAllData = 36;
inline constexpr int kReceiveAllData = 37;
inline constexpr int kLoadProgram = 38;
inline constexpr int kSaveProgram = 39;
inline constexpr int kLoadLibrary = 40;
inline constexpr int kSaveLibrary = 41;
inline constexpr int kMergeLibrary = 42;
inline constexpr int kLoadGlobal = 43;
inline constexpr int kSaveGlobal = 44;
inline constexpr int kLoadAll = 45;
inline constexpr int kSaveAll = 46;
inline constexpr int kNewLibrary = 47;
inline constexpr int kProgramBrowser = 48;
inline constexpr int kGlobalSettings = 49;

// Device menu items: one "No connected devices" item, or 300 + index.
inline constexpr int kNoDevicesItem = 299;
inline constexpr int kFirstDeviceItem = 300;
inline constexpr int kLastDeviceItem = 554;

}  // namespace Rivaze::Common::CommandIds
