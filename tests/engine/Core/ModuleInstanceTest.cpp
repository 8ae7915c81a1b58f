#include "engine/Core/ModuleInstance.h"

#include "engine/Core/ModuleManager.h"
#include "engine/Core/ModuleStorage.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "tests/engine/Core/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::core;
using vl::test::modules::expectLines;

namespace
{
	// A module object without a library: traces its destruction and where it registers.
	class TracedModule final : public IModule
	{
	public:
		explicit TracedModule(std::string name) : m_name(std::move(name)) {}
		~TracedModule() override { test::modules::trace(m_name + " module destroyed"); }
		void Register(const BaseContext&) override { test::modules::trace(m_name + " Register in " + sys::toUtf8(file::getCurrentPath())); }

	private:
		std::string m_name;
	};

	class ModuleInstanceTest : public ::testing::Test
	{
	protected:
		ModuleStorage& Add(ModuleInstance::Storages& storages, const char16_t* name, bool withModule, std::u16string path = {})
		{
			sys::Pointer<IModule> module;
			if (withModule)
				module = sys::makePointer<TracedModule>(sys::toUtf8(name));
			ModuleStorage& storage = m_modules.moduleManager.AddModule(m_modules.context, storages, name, std::move(path), std::move(module), nullptr);
			// The extensions trace with the plug-in's name.
			static_cast<test::modules::FirstExtention&>(*storage.GetExtentions()[0]).Set(sys::toUtf8(name), {});
			static_cast<test::modules::SecondExtention&>(*storage.GetExtentions()[1]).Set(sys::toUtf8(name), {});
			return storage;
		}

		test::modules::LogLines m_log;
		test::modules::ModuleContext m_modules;
	};

	TEST_F(ModuleInstanceTest, PluginsGetOneExtentionOfEveryKindKnownWhenTheyAreAdded)
	{
		test::modules::ModuleContext noKinds(false);
		EXPECT_EQ(noKinds.moduleManager.EnumExtentionNames().Size(), 0u);
		ModuleInstance::Storages storages;
		noKinds.moduleManager.AddModule(noKinds.context, storages, u"Bare", {}, nullptr, nullptr);
		EXPECT_EQ(storages[0].GetExtentions().Size(), 0u);
		for (const sys::WStringView name : noKinds.moduleManager.EnumExtentionNames())
			ADD_FAILURE() << "unexpected kind " << sys::toUtf8(name);

		noKinds.moduleManager.AddPluginExtention<test::modules::FirstExtention>(u"First");
		noKinds.moduleManager.AddPluginExtention<test::modules::SecondExtention>(u"Second");
		const ModuleStorage& storage = noKinds.moduleManager.AddModule(noKinds.context, storages, u"Full", {}, nullptr, nullptr);
		std::vector<std::u16string> names;
		for (const sys::WStringView name : noKinds.moduleManager.EnumExtentionNames())
			names.push_back(name.ToString());
		EXPECT_EQ(names, (std::vector<std::u16string>{u"First", u"Second"}));
		EXPECT_EQ(noKinds.moduleManager.EnumExtentionNames().Size(), 2u);
		ASSERT_EQ(storage.GetExtentions().Size(), 2u);
		const auto* first = dynamic_cast<const test::modules::FirstExtention*>(storage.GetExtentions()[0].Get());
		ASSERT_NE(first, nullptr);
		EXPECT_FALSE(first->GetFlag());
		EXPECT_NE(dynamic_cast<const test::modules::SecondExtention*>(storage.GetExtentions()[1].Get()), nullptr);
		// The plug-in added before the kinds keeps having none.
		EXPECT_EQ(storages[0].GetExtentions().Size(), 0u);
	}

	TEST_F(ModuleInstanceTest, MovedStorageLeavesTheSourceEmptyButWithTheLibraryHandle)
	{
		int libraryStandIn = 0;
		std::optional<ModuleStorage> source(std::in_place, sys::makePointer<TracedModule>("Moved"), &libraryStandIn,
			m_modules.moduleManager.CreateExtentions(m_modules.context, false), u"Folder\\", u"Moved");

		ModuleStorage target(std::move(*source));
		EXPECT_EQ(source->GetModule(), nullptr);
		EXPECT_TRUE(source->GetName().IsEmpty());
		EXPECT_TRUE(source->GetPath().IsEmpty());
		EXPECT_EQ(source->GetExtentions().Size(), 0u);
		EXPECT_EQ(source->GetLibrary(), &libraryStandIn);
		EXPECT_EQ(target.GetLibrary(), &libraryStandIn);
		EXPECT_EQ(target.GetName(), u"Moved");
		EXPECT_EQ(target.GetPath(), u"Folder\\");
		EXPECT_EQ(target.GetExtentions().Size(), 2u);
		ASSERT_NE(target.GetModule(), nullptr);

		// The emptied source deletes nothing (and, like every storage, frees no library).
		source.reset();
		EXPECT_TRUE(m_log.With("destroyed").empty());

		// Assignment deletes the target's own module before it takes the other's.
		ModuleStorage other(sys::makePointer<TracedModule>("Other"), nullptr, {}, {}, u"Other");
		target = std::move(other);
		expectLines(m_log.With("TRACE"), {
			"Info: TRACE Moved module destroyed",
			"Info: TRACE Second destroyed ",
			"Info: TRACE First destroyed ",
		});
		EXPECT_EQ(target.GetName(), u"Other");
		EXPECT_EQ(target.GetExtentions().Size(), 0u);
	}

	TEST_F(ModuleInstanceTest, UnloadingCallsEveryOnUnloadBeforeAnythingIsDestroyed)
	{
		ModuleInstance::Storages storages;
		Add(storages, u"Alpha", true);
		Add(storages, u"Beta", false);
		{
			const ModuleInstance instance(std::move(storages));
			ASSERT_EQ(instance.GetModules().Size(), 2u);
			m_log.Clear();
		}
		expectLines(m_log.With("TRACE"), {
			"Info: TRACE First OnUnload Alpha",
			"Info: TRACE Second OnUnload Alpha",
			"Info: TRACE First OnUnload Beta",
			"Info: TRACE Second OnUnload Beta",
			"Info: TRACE Second destroyed Beta",
			"Info: TRACE First destroyed Beta",
			"Info: TRACE Second destroyed Alpha",
			"Info: TRACE First destroyed Alpha",
			"Info: TRACE Alpha module destroyed",
		});
		// Null library handles are skipped without complaint.
		EXPECT_TRUE(m_log.With("Error").empty());
	}

	TEST_F(ModuleInstanceTest, InitModulesRegistersEachModuleInItsFolder)
	{
		test::TempDir temp;
		const std::u16string folder = file::fromFsPath(temp.Path()) + u"\\";
		const std::u16string before = file::getCurrentPath();
		ModuleInstance::Storages storages;
		Add(storages, u"Alpha", true, folder);
		Add(storages, u"Beta", false, folder);
		Add(storages, u"Gamma", true);
		ModuleInstance instance(std::move(storages));

		m_log.Clear();
		instance.InitModules(m_modules.context);
		expectLines(m_log.With("Register"), {
			"Info: TRACE Alpha Register in " + sys::toUtf8(file::fromFsPath(temp.Path())),
			// A plug-in of the binary form has no folder: the working directory stays.
			"Info: TRACE Gamma Register in " + sys::toUtf8(before),
		});
		EXPECT_EQ(file::getCurrentPath(), before);
	}
}
