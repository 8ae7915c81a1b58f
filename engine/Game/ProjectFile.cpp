#include "engine/Game/ProjectFile.h"

#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Format.h"

namespace vl::game
{
	BuiltProjectFile readBuiltProjectFile(file::InFileStream& stream)
	{
		BuiltProjectFile project;
		(void)stream.ReadStringView();
		project.name = stream.ReadWideString();
		project.preferGameFolder = stream.ReadBool();
		if (stream.HasData())
			throw file::FileException(sys::format("{} bytes follow the project's settings.", stream.GetRemaining().Size()));
		// Every save, log and setting of the game is placed by its name.
		if (project.name.empty())
			throw file::FileException("The project has no name.");
		return project;
	}

	BuiltProjectFile readBuiltProjectFile(sys::WStringView path)
	{
		try
		{
			file::InFileStreamStore stream(path);
			return readBuiltProjectFile(stream);
		}
		catch (const file::FileException& error)
		{
			file::rethrowNamingFile(path, error);
		}
	}
}
