#include "engine/YAML/IO.h"

#include "engine/YAML/Log.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/Path.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>

namespace vl::yaml
{
	std::string IO::SaveData(const BaseNode& root)
	{
		std::string text;
		root.Serialize(text, 0);
		return text;
	}

	void IO::SaveFile(const BaseNode& root, sys::WStringView path)
	{
		SaveText(SaveData(root), path);
	}

	void IO::SaveText(const std::string& text, sys::WStringView path)
	{
		// Files carry CR LF line ends; every line feed of the text becomes one,
		// also those inside scalars, which the reader turns back into line feeds.
		std::string bytes;
		bytes.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
		for (const char ch : text)
		{
			if (ch == '\n')
				bytes.push_back('\r');
			bytes.push_back(ch);
		}
		try
		{
			file::saveFile(path, bytes);
		}
		catch (const file::FileException& error)
		{
			const std::string message =
				sys::format("Failed to save YAML-file at path '{}': {}", sys::narrowString(file::getAbsolutePath(path)), error.what());
			Log::Error(nullptr, "{}", message);
			throw file::FileException(message);
		}
	}
}
