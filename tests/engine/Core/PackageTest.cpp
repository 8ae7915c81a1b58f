#include "engine/Api/BaseEngine.h"
#include "engine/Asset2/Package.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/BasePackage.h"
#include "engine/Core/Messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::core;

namespace
{
	std::vector<std::string> s_journal;

	struct KeyHandler final : UserMessageHandler
	{
		explicit KeyHandler(std::string area) : area(std::move(area)) {}
		~KeyHandler() override { s_journal.push_back("delete handler " + area); }
		void OnRegisterMessages(MessageRegisterContext context) override
		{
			s_journal.push_back("register handler " + area);
			KeyDownMsg::Register(context, bind<&KeyHandler::OnKey>(this));
		}
		void OnKey(KeyDownMsg) { s_journal.push_back("key " + area); }
		std::string area;
	};

	// Overrides only what every package must.
	class PlainPackage : public BasePackage
	{
	public:
		explicit PlainPackage(std::string area) : m_area(std::move(area)) {}
		~PlainPackage() override = default;
		void OnRegisterTypes(const BaseContext&) override { s_journal.push_back("types " + m_area); }
		void OnRegisterEvents() override { s_journal.push_back("events " + m_area); }
		void OnAddExtentions(const BaseContext&) override { s_journal.push_back("extensions " + m_area); }

	protected:
		std::string m_area;
	};

	class ListeningPackage final : public PlainPackage
	{
	public:
		using PlainPackage::PlainPackage;
		void OnRegisterAssets2(vl::asset2::Registry&) override { s_journal.push_back("assets " + m_area); }
		vl::sys::Pointer<UserMessageHandler> OnCreateMessageHandler() override
		{
			s_journal.push_back("create handler " + m_area);
			return vl::sys::makePointer<KeyHandler>(m_area);
		}
	};

	// The engine's pass runner, over a list of the test's own.
	struct PassRunner : vl::api::BaseEngine
	{
		using BaseEngine::Packages;
		using BaseEngine::RunPackagePasses;
	};

	void registerSystemScriptFunctions() { s_journal.push_back("system functions"); }
}

TEST(PackageTest, PassesRunOverTheWholeListInTheirFixedOrder)
{
	s_journal.clear();
	ListeningPackage script("event");
	PlainPackage core("core");
	ListeningPackage input("input");
	PassRunner::Packages packages;
	for (BasePackage* package : std::initializer_list<BasePackage*>{&script, &core, &input})
		packages.EmplaceBack(package);

	BaseContext context;
	vl::asset2::Package assets;
	vl::asset2::Registry& registry = *assets.GetContext().registry;
	{
		MessageHandler messages;
		PassRunner::RunPackagePasses(packages, context, registry, messages, &registerSystemScriptFunctions);
		EXPECT_EQ(s_journal, (std::vector<std::string>{
			"types event", "types core", "types input",
			"assets event", "assets input",
			"events event", "events core", "events input",
			"system functions",
			"extensions event", "extensions core", "extensions input",
			"create handler event", "register handler event",
			"create handler input", "register handler input",
		}));

		// The message handler owns the packages' handlers: they listen in
		// package order and die with it.
		s_journal.clear();
		messages.Send(KeyDownMsg(32, false));
		EXPECT_EQ(s_journal, (std::vector<std::string>{"key event", "key input"}));
		s_journal.clear();
	}
	EXPECT_EQ(s_journal, (std::vector<std::string>{"delete handler input", "delete handler event"}));
}

namespace
{
	// Adds another package while the first pass runs: later passes see it.
	class GrowingPackage final : public PlainPackage
	{
	public:
		GrowingPackage(PassRunner::Packages& packages, BasePackage& added) : PlainPackage("growing"), m_packages(packages), m_added(added) {}
		void OnRegisterTypes(const BaseContext& context) override
		{
			PlainPackage::OnRegisterTypes(context);
			m_packages.EmplaceBack(&m_added);
		}

	private:
		PassRunner::Packages& m_packages;
		BasePackage& m_added;
	};
}

TEST(PackageTest, EachPassReadsTheListAnew)
{
	s_journal.clear();
	PassRunner::Packages packages;
	PlainPackage late("late");
	GrowingPackage growing(packages, late);
	packages.EmplaceBack(&growing);
	BaseContext context;
	vl::asset2::Package assets;
	vl::asset2::Registry& registry = *assets.GetContext().registry;
	MessageHandler messages;
	PassRunner::RunPackagePasses(packages, context, registry, messages, nullptr);
	EXPECT_EQ(s_journal, (std::vector<std::string>{"types growing", "events growing", "events late", "extensions growing",
							 "extensions late"}));
}
