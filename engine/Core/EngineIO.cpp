#include "engine/Core/EngineIO.h"

#include "engine/Core/BaseContext.h"
#include "engine/System/Compression.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"

namespace vl::core
{
	EngineIO::~EngineIO()
	{
		while (!m_vExtentions.IsEmpty())
			m_vExtentions.PopBack();
	}

	void EngineIO::Load(sys::WStringView folder)
	{
		const file::WorkingDirectory directory(folder);
		if (!directory.IsValid())
			throw file::FileException(sys::format("Failed to enter engine data folder '{}'.", folder));
		for (Entry& entry : m_vExtentions)
			entry.second->Load();
	}

	void EngineIO::LoadBinary(sys::WStringView fileName)
	{
		try
		{
			file::InFileStreamStore stream = sys::Compression::UncompressBinaryFile(fileName);
			stream.ReadCustomValueCheck(static_cast<std::uint8_t>(m_vExtentions.Size()));
			for (Entry& entry : m_vExtentions)
				entry.second->LoadBinary(stream);
		}
		catch (const file::FileException& error)
		{
			file::rethrowNamingFile(fileName, error);
		}
	}

	void EngineIO::Save()
	{
		for (Entry& entry : m_vExtentions)
			entry.second->Save();
	}

	EngineIO& impl::getEngineIOFromContext(const BaseContext& context) { return *context.engineIO; }
}
