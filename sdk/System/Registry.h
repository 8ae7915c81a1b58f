#pragma once
// Stored settings values, read and written by key path and value name.
//
// The current user's values live in "Corvalane/Registry.yaml" under the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), a small
// YAML document shared by every program of the system:
//
//     Registry:
//     	Version: 1
//     	SOFTWARE\Corvalane\Player:
//     		LastBuild: 'C:\Builds\Sample'
//
// The machine's values are read from the system: the product name from
// /etc/os-release and the keyboard layout from the environment.

#include "sdk/System/StringView.h"

#include <string>

namespace vl::sys
{
	// The value's text; empty on any failure, which is reported through the
	// SDK log hook ("Failed to retrieve value of registry key ...").
	std::u16string getRegistryValue(bool currentUser, WStringView subKey, WStringView valueName);

	// "SOFTWARE\Corvalane\" followed by the sub-key, for the current user.
	std::u16string getSettingsValue(WStringView subKey, WStringView valueName);
	// Writes the value, creating the file and the key when missing. A value
	// that cannot be stored (a line break in a name or value, an unreadable
	// document that would be lost by the write) is reported and not written.
	void setSettingsValue(WStringView subKey, WStringView valueName, WStringView text);

	// The folder of the most recently built game (sub-key "Player", value "LastBuild").
	std::u16string getLastBuildFolder();

	// The full path of the current user's settings file.
	std::u16string getSettingsFilePath();
}
