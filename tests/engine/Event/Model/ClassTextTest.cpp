#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		class ClassTextTest : public ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				// The names the core package gives the plain kinds.
				for (const auto& [name, kind] : {std::pair{u"Int", core::VariableType::Int}, std::pair{u"String", core::VariableType::String}})
					if (!core::BaseTypeRegistry::TypeIdFromString(name).IsValid())
						core::BaseTypeRegistry::RegisterType(name, core::TypeId(kind));
			}

			static void CountChange(void* user, Instance&) { ++*static_cast<int*>(user); }

			void SetUp() override { m_io.SetInstanceChangedHook({&m_changes, &ClassTextTest::CountChange}); }

			IO m_io;
			int m_changes = 0;
		};

		std::string classTextDocument(const std::string& classBody)
		{
			return "Event:\n  Main:\n    UID: 1\n  Static:\n    UID: 2\n" + classBody;
		}

		TEST_F(ClassTextTest, FullClassRoundTripsToTheSameText)
		{
			Instance& source = MakeClass(u"TextSource");
			source.SetUIDs(7, 9);
			Variable& health = AddClassVariable(source, u"Health", INT, Visibility::Private);
			health.SetStatic(true);
			health.SetSerializable(true);
			health.SetConst(true);
			health.SetGetterVisibility(GetterVisibility::Public);
			Variable& title = AddClassVariable(source, u"Title", STRING);
			title.SetStatic(true);
			title.SetValue(core::Variable::FromValue(core::String(u"Orchard")));

			// Sorted by code units: Ab, B, a, b.
			for (const char16_t* name : {u"b", u"B", u"a", u"Ab"})
				source.AddDelegate(name, true).SetVisibility(Visibility::Public);
			CustomTrigger& trigger = source.AddCustomTrigger(u"OnHit", true, true);
			trigger.SetInvokable(true);
			trigger.SetVisibility(Visibility::Private);
			AttributeContainer::Attributes attributes;
			attributes.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(u"Damage", core::Variable::FromValue(5), false, true));
			attributes.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(u"Name", core::Variable(STRING), true, false));
			trigger.SetAttributes(std::move(attributes));

			const std::string text = m_io.SaveData(source);
			EXPECT_LT(text.find("\tVariables:"), text.find("\tMain:"));
			EXPECT_LT(text.find("\tMain:"), text.find("\tStatic:"));
			EXPECT_LT(text.find("\tStatic:"), text.find("\tMethods:"));
			EXPECT_LT(text.find("\tMethods:"), text.find("\tMacros:"));
			EXPECT_LT(text.find("\tMacros:"), text.find("\tCustomTrigger:"));
			EXPECT_LT(text.find("\tCustomTrigger:"), text.find("\tDelegates:"));
			const std::size_t delegates = text.find("\tDelegates:");
			EXPECT_LT(text.find("\tAb:", delegates), text.find("\tB:", delegates));
			EXPECT_LT(text.find("\tB:", delegates), text.find("\ta:", delegates));
			EXPECT_LT(text.find("\ta:", delegates), text.find("\tb:", delegates));
			EXPECT_EQ(text.find("Version"), std::string::npos);

			Instance& copy = MakeClass(u"TextCopy");
			m_io.LoadData(copy, text);
			// Declarations at once, bodies on the second phase.
			ASSERT_EQ(copy.GetVariables().Size(), 2u);
			EXPECT_EQ(copy.GetMainExecutionUnit().GetUID(), 0u);
			EXPECT_TRUE(m_io.HasPendingLoad(copy));
			m_io.HandleFinishLoading();
			EXPECT_FALSE(m_io.HasPendingLoad(copy));
			EXPECT_EQ(copy.GetMainExecutionUnit().GetUID(), 7u);
			EXPECT_EQ(copy.GetStaticExecutionUnit().GetUID(), 9u);

			const Variable& readHealth = *copy.GetVariables()[0];
			EXPECT_EQ(readHealth.GetName(), u"Health");
			EXPECT_EQ(readHealth.GetVisibility(), Visibility::Private);
			EXPECT_EQ(readHealth.GetGetterVisibility(), GetterVisibility::Public);
			EXPECT_TRUE(readHealth.IsConst() && readHealth.IsSerializable() && readHealth.IsStatic());
			EXPECT_EQ(copy.GetVariables()[1]->GetVariable().ToString(), u"Orchard");

			const CustomTrigger& readTrigger = *copy.GetCustomTriggerSafe(u"OnHit");
			EXPECT_TRUE(readTrigger.IsInterruptible() && readTrigger.IsInvokable());
			ASSERT_EQ(readTrigger.GetAttributes().Size(), 2u);
			EXPECT_TRUE(readTrigger.GetAttributes()[0].IsReference());
			EXPECT_EQ(readTrigger.GetAttributes()[0].GetDefault().TryGetValue<int>() ? *readTrigger.GetAttributes()[0].GetDefault().TryGetValue<int>() : 0, 5);
			EXPECT_FALSE(readTrigger.GetAttributes()[1].CanBeNull());
			EXPECT_EQ(copy.GetDelegates().size(), 4u);

			EXPECT_EQ(m_io.SaveData(copy), text);
			EXPECT_EQ(m_changes, 0);
		}

		TEST_F(ClassTextTest, EmptyClassWritesAllSevenKeys)
		{
			Instance& empty = MakeClass(u"TextEmpty");
			const std::string text = m_io.SaveData(empty);
			for (const char* key : {"Variables: {}", "Main:", "Static:", "Methods: {}", "Macros: {}", "CustomTrigger: {}", "Delegates: {}"})
				EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;

			Instance& read = MakeClass(u"TextEmptyRead");
			m_io.LoadData(read, classTextDocument("  Version: 3\n"));
			m_io.HandleFinishLoading();
			EXPECT_TRUE(read.GetVariables().IsEmpty());
			EXPECT_EQ(read.GetMainExecutionUnit().GetUID(), 1u);
		}

		TEST_F(ClassTextTest, RepairsLogTheirTextAndFallBack)
		{
			struct Case
			{
				std::string body;
				std::string message;
				int changes;
			};
			const std::vector<Case> cases = {
				{"  Variables:\n    V:\n      Visibility: Protected\n      Type: Int\n      Value: 1\n      Properties: [IsStatic]\n",
					"Warning: Object 'V' cannot be 'protected', as instance is uninheritable. Falling back to public.", 0},
				{"  Variables:\n    V:\n      Visibility: protected\n      Type: Int\n      Value: 1\n      Properties: [IsStatic]\n",
					"Warning: Invalid visbility protected for object 'V'. Falling back to public.", 0},
				{"  Variables:\n    V:\n      Visibility: Public\n      GetterVisibility: Protected\n      Type: Int\n      Value: 1\n      "
				 "Properties: [IsStatic]\n",
					"Warning: Getter for variable 'V' cannot be 'protected', as instance is uninheritable. Falling back to auto.", 0},
				{"  Variables:\n    V:\n      Visibility: Public\n      Type: Int\n      Value: 1\n      Properties: [IsStatic, isConst]\n",
					"Error: Unknown property 'isConst' for variable 'V'.", 0},
				{"  Variables:\n    V:\n      Visibility: Public\n      Type: Int\n      Value: 1\n      Properties: []\n",
					"Warning: Variable 'V' in instance 'TextRepair' was non-static, even though instance doesn't have an owner type.", 0},
				{"  Variables:\n    V:\n      Visibility: Public\n      Type: Int\n      Value: 1\n      Properties: [IsStatic, IsRequired]\n",
					"Warning: Variable 'V' is marked as IsRequired, but its not a valid target.", 0},
				{"  CustomTrigger:\n    T:\n      IsStatic: 0\n      Visibility: Public\n",
					"Warning: CustomTrigger 'T' in instance 'TextRepair' was not static, even though instance doesn't have an owner type.", 0},
			};
			for (const Case& repair : cases)
			{
				SCOPED_TRACE(repair.body);
				Instance& instance = MakeClass(u"TextRepair");
				m_changes = 0;
				vl::test::LogCapture log;
				m_io.LoadData(instance, classTextDocument(repair.body));
				const std::vector<std::string> messages = log.Messages("EVENT");
				EXPECT_NE(std::find(messages.begin(), messages.end(), repair.message), messages.end())
					<< (messages.empty() ? std::string("nothing logged") : messages.front());
				EXPECT_EQ(m_changes, repair.changes);
				m_io.DropPendingLoad(instance);
				DestroyClass(instance);
			}
		}

		TEST_F(ClassTextTest, MalformedDocumentsAreRefusedNamingTheAsset)
		{
			const std::vector<std::string> documents = {
				"",
				"Event: 3\n",
				"Other: {}\n",
				"Event:\n  Main:\n    UID: 1\n",
				"Event:\n  Main: 1\n  Static: {}\n",
				classTextDocument("  Variables: [1]\n"),
				classTextDocument("  Variables:\n    V: 1\n"),
				classTextDocument("  Variables:\n    V:\n      Type: Int\n      Value: 1\n      Properties: []\n"),
				classTextDocument("  Variables:\n    V:\n      Visibility: Public\n      Type: Int\n      Value: 1\n"),
				classTextDocument("  Variables:\n    V:\n      Visibility: Public\n      Properties: []\n"),
				classTextDocument("  CustomTrigger:\n    T:\n      Visibility: Public\n"),
				classTextDocument("  Delegates:\n    D:\n      Visibility: Public\n      Attributes: 3\n"),
				classTextDocument("  Delegates:\n    D:\n      Visibility: Public\n      Attributes:\n        - Type: Int\n"),
				"Event: [\n",
			};
			for (const std::string& document : documents)
			{
				SCOPED_TRACE(document);
				Instance& instance = MakeClass(u"TextBroken");
				try
				{
					m_io.LoadData(instance, document);
					ADD_FAILURE() << "accepted";
				}
				catch (const file::FileException& error)
				{
					EXPECT_NE(std::string(error.what()).find("TextBroken"), std::string::npos) << error.what();
				}
				EXPECT_FALSE(m_io.HasPendingLoad(instance));
				DestroyClass(instance);
			}
		}

		TEST_F(ClassTextTest, PendingLoadsGoWithTheirClassAndLaterOnesWait)
		{
			Instance& kept = MakeClass(u"TextKept");
			Instance& gone = MakeClass(u"TextGone");
			m_io.LoadData(kept, classTextDocument(""));
			m_io.LoadData(gone, classTextDocument(""));
			m_io.DropPendingLoad(gone);
			DestroyClass(gone);

			// A class queued by a listener of the finish signal waits for the next call.
			Instance& late = MakeClass(u"TextLate");
			struct LateQueue
			{
				IO* io;
				Instance* instance;
				bool done = false;
				void Queue()
				{
					if (!done)
						io->LoadData(*instance, classTextDocument(""));
					done = true;
				}
			} queue{&m_io, &late};
			m_io.OnFinishLoading().Bind(core::Action<>::Bind<&LateQueue::Queue>(&queue));
			m_io.HandleFinishLoading();
			EXPECT_EQ(kept.GetMainExecutionUnit().GetUID(), 1u);
			EXPECT_TRUE(m_io.HasPendingLoad(late));
			EXPECT_EQ(late.GetMainExecutionUnit().GetUID(), 0u);
			m_io.HandleFinishLoading();
			EXPECT_EQ(late.GetMainExecutionUnit().GetUID(), 1u);

			// Loading a class anew replaces its pending document.
			m_io.LoadData(kept, "Event:\n  Main:\n    UID: 4\n  Static: {}\n");
			m_io.LoadData(kept, "Event:\n  Main:\n    UID: 5\n  Static: {}\n");
			m_io.HandleFinishLoading();
			EXPECT_EQ(kept.GetMainExecutionUnit().GetUID(), 5u);
		}
	}
}
