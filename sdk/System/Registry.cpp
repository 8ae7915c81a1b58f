#include "sdk/System/Registry.h"

#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Format.h"
#include "sdk/System/LogSDK.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/SystemFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace vl::sys
{
	namespace
	{
		constexpr WStringView kSettingsKey = u"SOFTWARE\\Corvalane\\";
		constexpr StringView kRoot = "Registry:";
		constexpr StringView kVersionLine = "\tVersion: 1";

		// The machine values the engine asks for.
		constexpr WStringView kProductKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
		constexpr WStringView kProductValue = u"ProductName";
		constexpr WStringView kKeyboardKeyPrefix = u"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\";
		constexpr WStringView kKeyboardValue = u"Layout Text";

		struct Value
		{
			std::string name;
			std::string text;
		};

		struct Key
		{
			std::string path;
			std::vector<Value> values;
		};

		// The document in memory. Names and texts are UTF-8, as on disk.
		struct Document
		{
			std::vector<Key> keys;

			const std::string* Find(StringView path, StringView name) const
			{
				for (const Key& key : keys)
					if (StringView(key.path) == path)
						for (const Value& value : key.values)
							if (StringView(value.name) == name)
								return &value.text;
				return nullptr;
			}

			void Set(std::string path, std::string name, std::string text)
			{
				Key* target = nullptr;
				for (Key& key : keys)
					if (key.path == path)
						target = &key;
				if (!target)
					target = &keys.emplace_back(Key{std::move(path), {}});
				for (Value& value : target->values)
					if (value.name == name)
					{
						value.text = std::move(text);
						return;
					}
				target->values.push_back({std::move(name), std::move(text)});
			}
		};

		// Keys and names are written plain: they must not hold what would end
		// or split a "Key: Value" line, nor start like a quoted scalar.
		bool isPlainName(StringView name)
		{
			if (name.IsEmpty() || name.Find('\n') != StringView::npos || name.Find('\r') != StringView::npos)
				return false;
			if (name.Find(": ") != StringView::npos || name.Back() == ':' || name.Back() == ' ')
				return false;
			const char first = name.Front();
			return first != '\'' && first != '"' && first != ' ' && first != '\t';
		}

		bool isStorableText(StringView text)
		{
			return text.Find('\n') == StringView::npos && text.Find('\r') == StringView::npos;
		}

		// "'...'" with doubled inner quotes; false when the text is not that form.
		bool unquote(StringView quoted, std::string& text)
		{
			if (quoted.Size() < 2 || quoted.Front() != '\'' || quoted.Back() != '\'')
				return false;
			text.clear();
			const StringView inner = quoted.SubView(1, quoted.Size() - 2);
			for (std::size_t i = 0; i < inner.Size(); ++i)
			{
				if (inner[i] == '\'')
				{
					if (i + 1 >= inner.Size() || inner[i + 1] != '\'')
						return false;
					++i;
				}
				text += inner[i];
			}
			return true;
		}

		void appendQuoted(std::string& target, StringView text)
		{
			target += '\'';
			for (const char ch : text)
			{
				if (ch == '\'')
					target += '\'';
				target += ch;
			}
			target += '\'';
		}

		// Reads exactly the form `serialize` writes, with LF or CR LF line ends.
		bool parse(StringView content, Document& document)
		{
			std::vector<StringView> lines;
			while (!content.IsEmpty())
			{
				auto [line, rest] = content.SplitFirst('\n');
				if (!line.IsEmpty() && line.Back() == '\r')
					line = line.SubView(0, line.Size() - 1);
				lines.push_back(line);
				content = rest;
			}
			if (lines.empty() || lines[0] != kRoot || lines.size() < 2 || lines[1] != kVersionLine)
				return false;
			Key* current = nullptr;
			for (std::size_t i = 2; i < lines.size(); ++i)
			{
				const StringView line = lines[i];
				if (line.StartsWith("\t\t"))
				{
					const auto [name, quoted] = line.SubView(2).SplitFirst(": ");
					std::string text;
					if (!current || !isPlainName(name) || !unquote(quoted, text))
						return false;
					current->values.push_back({name.ToString(), std::move(text)});
				}
				else if (line.StartsWith("\t") && line.Back() == ':')
				{
					const StringView path = line.SubView(1, line.Size() - 2);
					if (!isPlainName(path))
						return false;
					current = &document.keys.emplace_back(Key{path.ToString(), {}});
				}
				else if (!line.IsEmpty())
					return false;
			}
			return true;
		}

		// Tab indentation, CR LF line ends, no final line break.
		std::string serialize(const Document& document)
		{
			std::string text(kRoot.Data(), kRoot.Size());
			text += "\r\n";
			text.append(kVersionLine.Data(), kVersionLine.Size());
			for (const Key& key : document.keys)
			{
				formatAppend(text, "\r\n\t{}:", key.path);
				for (const Value& value : key.values)
				{
					formatAppend(text, "\r\n\t\t{}: ", value.name);
					appendQuoted(text, value.text);
				}
			}
			return text;
		}

		// 0 when read (a missing file reads as an empty document), else an
		// error number.
		int readDocument(Document& document)
		{
			const std::u16string path = getSettingsFilePath();
			if (path.empty())
				return ENOENT;
			std::string content;
			try
			{
				if (!file::exists(path))
					return 0;
				content = file::loadFileToString(path);
			}
			catch (const std::exception&)
			{
				return EIO;
			}
			return parse(content, document) ? 0 : EBADMSG;
		}

		// A value of a line `KEY=value` or `KEY="value"` of a shell-style file.
		std::string readAssignment(const char* filePath, StringView key)
		{
			std::ifstream file(filePath);
			std::string line;
			while (std::getline(file, line))
			{
				const StringView text(line);
				if (!text.StartsWith(key) || text.Size() <= key.Size() || text[key.Size()] != '=')
					continue;
				StringView value = text.SubView(key.Size() + 1);
				if (value.Size() >= 2 && (value.Front() == '"' || value.Front() == '\'') && value.Back() == value.Front())
					value = value.SubView(1, value.Size() - 2);
				return value.ToString();
			}
			return {};
		}

		std::u16string readMachineValue(WStringView subKey, WStringView valueName, bool& found)
		{
			found = true;
			if (subKey == kProductKey && valueName == kProductValue)
			{
				const std::string name = readAssignment("/etc/os-release", "PRETTY_NAME");
				return fromUtf8(name.empty() ? StringView("Unknown") : StringView(name));
			}
			if (subKey.StartsWith(kKeyboardKeyPrefix) && valueName == kKeyboardValue)
			{
				std::string layout;
				if (const char* fromEnvironment = std::getenv("XKB_DEFAULT_LAYOUT"))
					layout = fromEnvironment;
				if (layout.empty())
					layout = readAssignment("/etc/default/keyboard", "XKBLAYOUT");
				return fromUtf8(layout.empty() ? StringView("Unknown") : StringView(layout));
			}
			found = false;
			return {};
		}

		void reportReadFailure(WStringView subKey, int error)
		{
			impl::logSDK(format("Failed to retrieve value of registry key '{}' (error: {}).", subKey, error), true);
		}
	}

	std::u16string getSettingsFilePath()
	{
		// Not the cached folder: the environment may name another one later.
		std::u16string path = getKnownFolderPath(KnownFolder::RoamingAppData);
		if (!path.empty())
			path += u"Corvalane\\Registry.yaml";
		return path;
	}

	std::u16string getRegistryValue(bool currentUser, WStringView subKey, WStringView valueName)
	{
		if (!currentUser)
		{
			bool found = false;
			std::u16string value = readMachineValue(subKey, valueName, found);
			if (!found)
				reportReadFailure(subKey, ENOENT);
			return value;
		}
		Document document;
		if (const int error = readDocument(document); error != 0)
		{
			reportReadFailure(subKey, error);
			return {};
		}
		const std::string* text = document.Find(toUtf8(subKey), toUtf8(valueName));
		if (!text)
		{
			reportReadFailure(subKey, ENOENT);
			return {};
		}
		return fromUtf8(*text);
	}

	std::u16string getSettingsValue(WStringView subKey, WStringView valueName)
	{
		std::u16string path(kSettingsKey.Data(), kSettingsKey.Size());
		path.append(subKey.Data(), subKey.Size());
		return getRegistryValue(true, path, valueName);
	}

	void setSettingsValue(WStringView subKey, WStringView valueName, WStringView text)
	{
		std::string path = toUtf8(kSettingsKey);
		appendUtf8(path, subKey);
		std::string name = toUtf8(valueName);
		std::string value = toUtf8(text);
		if (!isPlainName(path) || !isPlainName(name) || !isStorableText(value))
		{
			impl::logSDK(format("Failed to store registry value '{}' of key '{}': the name or the value cannot be stored.", name, path), true);
			return;
		}
		Document document;
		if (const int error = readDocument(document); error != 0)
		{
			impl::logSDK(format("Failed to store registry value '{}' of key '{}': the settings file cannot be read (error: {}).", name, path, error),
						 true);
			return;
		}
		document.Set(std::move(path), std::move(name), std::move(value));

		const std::u16string filePath = getSettingsFilePath();
		if (filePath.empty())
		{
			impl::logSDK("Failed to write the settings file: no configuration folder is known.", true);
			return;
		}
		try
		{
			file::ensureAllDirectories(file::getDirectory(filePath));
			file::saveFile(filePath, serialize(document));
		}
		catch (const std::exception& error)
		{
			impl::logSDK(format("Failed to write the settings file '{}': {}", filePath, error.what()), true);
		}
	}

	std::u16string getLastBuildFolder()
	{
		return getSettingsValue(u"Player", u"LastBuild");
	}
}
