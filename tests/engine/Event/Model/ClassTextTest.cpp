#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Asset2/IO.h"
#include "engine/Asset2/Package.h"
#include "engine/Core/BaseContext.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/TypeCasts.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/File/FileException.h"

#include "tests/support/GameEngine.h"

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

		TEST_F(ClassTextTest, MethodsAndMacrosRoundTripWithTheirDeclarations)
		{
			Instance& source = MakeClass(u"TextMethods");
			Method& run = source.AddMethod(u"Run", false, MethodType::Static, 11);
			run.SetVisibility(Visibility::Public);
			run.SetCallConst(true);
			run.SetInvokable(true);
			run.SetFinalizer(true);
			AttributeContainer::Attributes attributes;
			attributes.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(u"Count", core::Variable::FromValue(3), false, true));
			run.SetAttributes(std::move(attributes));
			run.AddReturnValue(u"Result", INT, true);
			DelegateDeclaration::Arguments arguments;
			arguments.EmplaceBack(DelegateArgument{u"Value", INT, true});
			run.AddInDelegate(u"OnDone", std::move(arguments));
			run.AddLocalVariable(u"Index", INT);
			source.AddMethod(u"Peek", true, MethodType::Static, 12).SetVisibility(Visibility::Private);
			Macro& blink = source.AddMacro(u"Blink", 13, MacroType::Static);
			blink.SetVisibility(Visibility::Private);
			blink.AddInput(u"Go");
			blink.AddOutput(u"Done");
			blink.AddReturnValue(u"Out", INT, true);

			const std::string text = m_io.SaveData(source);
			Instance& copy = MakeClass(u"TextMethodsCopy");
			m_io.LoadData(copy, text);
			Method* readRun = copy.GetMethodSafe(u"Run");
			ASSERT_NE(readRun, nullptr);
			EXPECT_TRUE(readRun->DoCallConst() && readRun->IsInvokable() && readRun->HasFinalizer());
			ASSERT_EQ(readRun->GetReturns().Size(), 1u);
			// Methods carry no reference flags in the text.
			EXPECT_FALSE(readRun->GetReturns()[0].IsReference());
			EXPECT_FALSE(readRun->GetAttributes()[0].IsReference());
			ASSERT_EQ(readRun->GetInDelegates().Size(), 1u);
			EXPECT_TRUE(readRun->GetInDelegates()[0].GetArguments()[0].reference);
			EXPECT_TRUE(readRun->HasLocalVariable(u"Index"));
			EXPECT_EQ(readRun->GetExecutionUnit().GetUID(), 0u);
			const Macro* readBlink = copy.GetMacroSafe(u"Blink");
			ASSERT_NE(readBlink, nullptr);
			EXPECT_EQ(readBlink->GetExecutionUnit().GetUID(), 13u);
			EXPECT_TRUE(readBlink->GetReturns()[0].IsReference());
			ASSERT_EQ(readBlink->GetInputs().Size(), 1u);
			m_io.HandleFinishLoading();
			EXPECT_EQ(readRun->GetExecutionUnit().GetUID(), 11u);
			EXPECT_NE(text.find("Name: 'Value'"), std::string::npos) << text;

			// The writer leaves out the reference flags of a method, which read back as written.
			EXPECT_EQ(m_io.SaveData(copy), text);
			EXPECT_EQ(m_changes, 0);
		}

		TEST_F(ClassTextTest, MethodRepairsLogTheirTextAndReportChanges)
		{
			struct Case
			{
				std::string entry;
				std::string message;
				int changes;
			};
			const std::string common = "      IsConst: 1\n      Visibility: Public\n";
			const std::vector<Case> cases = {
				{common + "      Type: Default\n      IsFinal: 0\n",
					"Warning: Method 'M' in instance 'TextMethodRepair' had non-static type (0), even though instance doesn't have an owner type.", 1},
				{common + "      Type: PureVirtual\n      IsFinal: 0\n",
					"Warning: Method 'M' in instance 'TextMethodRepair' had non-static type (2), even though instance doesn't have an owner type.", 1},
				{common + "      Type: Static\n      IsFinal: 1\n", "Warning: Method 'TextMethodRepair::M' was marked final, but not override. Assuming overrides.", 1},
				{common + "      Type: static\n      IsFinal: 0\n",
					"Warning: Invalid method type 'static' for method 'M' in instance 'TextMethodRepair'. Failing back to default.", 1},
				{common + "      Type: Static\n      IsFinal: 0\n      Decorator: Nowhere\n",
					"Error: No decorator 'Nowhere' exists for method 'TextMethodRepair::M'", 0},
				{common + "      Type: Static\n      IsFinal: 0\n      UsedData: Nothing\n",
					"Error: Method 'TextMethodRepair::M' was trying to use unknown command data 'Nothing'.", 0},
			};
			for (const Case& repair : cases)
			{
				SCOPED_TRACE(repair.entry);
				Instance& instance = MakeClass(u"TextMethodRepair");
				m_changes = 0;
				vl::test::LogCapture log;
				m_io.LoadData(instance, classTextDocument("  Methods:\n    M:\n" + repair.entry));
				const std::vector<std::string> messages = log.Messages("EVENT");
				EXPECT_NE(std::find(messages.begin(), messages.end(), repair.message), messages.end())
					<< (messages.empty() ? std::string("nothing logged") : messages.front());
				EXPECT_EQ(m_changes, repair.changes);
				m_io.DropPendingLoad(instance);
				DestroyClass(instance);
			}

			for (const std::string& broken : {std::string("      Type: Static\n      IsFinal: 0\n      Visibility: Public\n"),
					 common + "      Type: Static\n      IsFinal: 0\n      ReturnValues:\n        - Name: R\n",
					 common + "      Type: Static\n      IsFinal: 0\n      InDelegates: 4\n"})
			{
				SCOPED_TRACE(broken);
				Instance& instance = MakeClass(u"TextMethodBroken");
				EXPECT_THROW(m_io.LoadData(instance, classTextDocument("  Methods:\n    M:\n" + broken)), file::FileException);
				EXPECT_FALSE(m_io.HasPendingLoad(instance));
				DestroyClass(instance);
			}
		}

		class ScriptIOPackageTest : public ClassWorld
		{
		};

		TEST_F(ScriptIOPackageTest, BlockLoadedSignalCompletesPendingClasses)
		{
			asset2::Package assets;
			Package scripts;
			// The package adds its project extension to the game manager.
			vl::test::GameEngineContext engine;
			core::BaseContext& context = engine.context;
			context.asset2 = &assets.GetContext();
			context.event = &scripts.GetContext();
			scripts.OnRegisterTypes(context);
			EXPECT_TRUE(vl::event::impl::areCastsInitialized()) << "the built-in casts exist before any block is read";
			EXPECT_NO_THROW(SymbolRegistry::GetNativeCall("ConstCastDummy"));
			scripts.OnAddExtentions(context);
			ASSERT_EQ(scripts.GetContext().io, &scripts.GetIO());
			EXPECT_EQ(scripts.GetIO().GetContext(), &context);

			Instance& instance = MakeClass(u"PackagedClass");
			scripts.GetIO().LoadData(instance, "Event:\n  Main:\n    UID: 3\n  Static:\n    UID: 4\n");
			EXPECT_EQ(instance.GetMainExecutionUnit().GetUID(), 0u);
			assets.GetContext().io->NotifyBlockLoaded(u"Game");
			EXPECT_EQ(instance.GetMainExecutionUnit().GetUID(), 3u);
			EXPECT_FALSE(scripts.GetIO().HasPendingLoad(instance));
		}
	}
}
