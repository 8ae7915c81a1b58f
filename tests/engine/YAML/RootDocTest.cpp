#include "engine/YAML/RootDoc.h"
#include "sdk/File/FileException.h"
#include "tests/engine/YAML/TreeText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::yaml
{
	TEST(YamlRootDoc, NewVersionedDocumentHoldsItsVersion)
	{
		auto [doc, scene] = createRootDocVersion(u"Scene", 2);
		EXPECT_EQ(doc.SaveData(), "Scene:\n\tVersion: 2");
		scene.AddValue(u"Name", u"Start", Quotation::Single);
		EXPECT_EQ(doc.SaveData(), "Scene:\n\tVersion: 2\n\tName: 'Start'");
	}

	TEST(YamlRootDoc, ReadsTheInnerMapAndTheVersion)
	{
		auto [doc, scene, version] = createRootDocFromDataVersion("Scene:\n\tVersion: 2\n\tName: 'Start'", u"Scene");
		EXPECT_EQ(version, 2);
		EXPECT_EQ(test::describe(&scene), "{Version=2, Name='Start'}");
	}

	TEST(YamlRootDoc, VersionThatIsNoByteIsRefused)
	{
		const auto readVersion = [](const char* text) { return std::get<2>(createRootDocFromDataVersion(text, u"K")); };
		EXPECT_EQ(readVersion("K:\n\tVersion: 255"), 255);
		EXPECT_EQ(readVersion("K:\n\tVersion: 0"), 0);
		for (const char* version : {"300", "-1", "''", "2x"})
		{
			try
			{
				readVersion((std::string("K:\n\tVersion: ") + version).c_str());
				ADD_FAILURE() << version << " was read";
			}
			catch (const vl::file::FileException& error)
			{
				const std::string shown = std::string(version) == "''" ? "" : version;
				EXPECT_EQ(std::string(error.what()), "The YAML document 'K' has version '" + shown + "', which is no version number.");
			}
		}
	}

	TEST(YamlRootDoc, LoadRefusesNewerVersion)
	{
		const auto read = [](const char* text) { return std::get<2>(createRootDocFromDataVersion(text, u"Scene", 2)); };
		EXPECT_EQ(read("Scene:\n\tVersion: 1"), 1);
		EXPECT_EQ(read("Scene:\n\tVersion: 2"), 2);
		for (const char* text : {"Scene:\n\tVersion: 3", "Scene:\n\tVersion: 258", "Scene:\n\tVersion: -1", "Scene:\n\tVersion: ''"})
		{
			try
			{
				read(text);
				ADD_FAILURE() << text << ": no error";
			}
			catch (const file::FileException& error)
			{
				EXPECT_NE(std::string(error.what()).find("which this program cannot read (newest known version: 2)"), std::string::npos)
					<< error.what();
			}
		}
	}

	TEST(YamlRootDoc, DocumentsOfAnotherShapeThrow)
	{
		for (const char* text : {"", "Scene: 1", "Other:\n\tVersion: 1", "- Scene", "Scene:\n\tName: x", "Scene:\n\tVersion:\n\t\tA: 1"})
			EXPECT_THROW(createRootDocFromDataVersion(text, u"Scene"), file::FileException) << text;
		EXPECT_THROW(createRootDocFromData("Scene: []", u"Scene"), file::FileException);
	}

	TEST(YamlRootDoc, FileRoundTrip)
	{
		vl::test::TempDir folder;
		const std::u16string path = (folder / "Project.vproject").u16string();
		{
			auto [doc, project] = createRootDocVersion(u"Project", 3);
			project.AddValue(u"PreferGameFolderForConfig", true);
			doc.SaveFile(path);
		}
		EXPECT_EQ(vl::test::readFileBytes(folder / "Project.vproject"), "Project:\r\n\tVersion: 3\r\n\tPreferGameFolderForConfig: 1");
		auto [doc, project, version] = createRootDocFromFileVersion(path, u"Project", 3);
		EXPECT_EQ(version, 3);
		EXPECT_TRUE(project.GetValue<bool>(u"PreferGameFolderForConfig"));
		auto [unversioned, same] = createRootDocFromFile(path, u"Project");
		EXPECT_EQ(same.Size(), 2u);
	}
}
