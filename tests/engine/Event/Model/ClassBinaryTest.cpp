#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"

#include "tests/support/LogCapture.h"

#include "engine/Asset2/Asset.h"
#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/String.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		class BinaryTestDecorator final : public IMethodDecorator
		{
		};

		const core::SpecificType BINARY_TEST_OWNER(12);

		class ClassBinaryTest : public ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				BlockingCommandData::Register();
				for (const auto& [name, kind] : {std::pair{u"Int", core::VariableType::Int}, std::pair{u"String", core::VariableType::String}})
					if (!core::BaseTypeRegistry::TypeIdFromString(name).IsValid())
						core::BaseTypeRegistry::RegisterType(name, core::TypeId(kind));
				static const bool registered = [] {
					Registry::RegisterDecorator(u"BinaryTestDecorated", sys::Pointer<IMethodDecorator>(new BinaryTestDecorator()));
					return true;
				}();
				(void)registered;
			}

			// The bytes a class is written as, without the stream's header.
			std::string Write(const Instance& instance, bool debug)
			{
				file::OutFileStreamStoreMemory store(debug);
				const std::size_t header = store.GetData().Size();
				m_io.SaveDataBinary(store, instance);
				return store.TakeData().substr(header);
			}

			Instance& Read(const std::string& bytes, bool debug, core::SpecificType owner = BINARY_TEST_OWNER, std::u16string name = u"BinaryRead")
			{
				Instance& instance = MakeClass(std::move(name), nullptr, u"Game", u"Scripts", owner);
				file::InFileStream stream(sys::StringView(bytes), debug);
				m_io.LoadDataBinary(instance, stream);
				EXPECT_FALSE(stream.HasData());
				return instance;
			}

			// A class with one member of every kind and each optional field.
			Instance& MakeFullClass(core::SpecificType owner)
			{
				Instance& source = MakeClass(u"BinarySource", nullptr, u"Game", u"Scripts", owner);
				Variable& health = AddClassVariable(source, u"Health", INT, Visibility::Private);
				health.SetValue(core::Variable::FromValue(std::int32_t(40)));
				health.SetSerializable(true);
				health.SetGetterVisibility(GetterVisibility::Protected);
				health.SetUseOnSpawn(true);
				health.SetConfigurable(true);
				// Variables of owner-less classes are static.
				health.SetStatic(owner.GetId() == core::NO_SPECIFIC_TYPE);
				Variable& title = AddClassVariable(source, u"Title", STRING);
				title.SetValue(core::Variable::FromValue(core::String(u"Orchard")));
				title.SetConst(true);
				title.SetStatic(true);

				Method& step = source.AddMethod(u"Step", false, owner.GetId() == core::NO_SPECIFIC_TYPE ? MethodType::Static : MethodType::Default, 0);
				step.SetCanYield(true);
				step.SetFinalizer(true);
				step.SetAttributes(attributes(attribute(u"Speed", core::Variable::FromValue(2.5f)), attribute(u"Name", STRING, false, false, false)));
				step.AddReturnValue(u"Done", BOOL);
				DelegateDeclaration::Arguments arguments;
				arguments.EmplaceBack(DelegateArgument{u"Target", INT, true});
				arguments.EmplaceBack(DelegateArgument{u"Label", STRING, false});
				step.AddInDelegate(u"OnDone", std::move(arguments));
				step.SetDecorator(&Registry::GetDecorator(u"BinaryTestDecorated"));
				step.AddLocalVariable(u"Counter", INT);
				step.SetUsedData(&CommandDataRegistry::GetDeclaration(u"BlockingData"));
				Method& query = source.AddMethod(u"Query", true, MethodType::Static, 0);
				query.AddReturnValue(u"Value", INT);
				// Without finalizer, used data, local variables and invokable flag in its record.
				if (owner.GetId() != core::NO_SPECIFIC_TYPE)
					source.AddMethod(u"Abstract", false, MethodType::PureVirtual, 0).AddReturnValue(u"Out", INT);

				Macro& macro = source.AddMacro(u"Twice", 0, MacroType::Static);
				macro.SetAttributes(attributes(attribute(u"Ref", INT, false, true)));
				macro.AddReturnValue(u"Out", INT, true);
				macro.AddInput(u"In");
				macro.AddOutput(u"Then");
				macro.AddOutput(u"Else");

				CustomTrigger& trigger = source.AddCustomTrigger(u"OnHit", true, true);
				trigger.SetVisibility(Visibility::Private);
				AttributeContainer::Attributes triggerAttributes;
				triggerAttributes.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(u"Damage", core::Variable::FromValue(5), false, true));
				trigger.SetAttributes(std::move(triggerAttributes));
				Delegate& delegate = source.AddDelegate(u"Changed", false);
				AttributeContainer::Attributes delegateAttributes;
				delegateAttributes.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(u"Value", core::Variable(INT), true, false));
				delegate.SetAttributes(std::move(delegateAttributes));
				return source;
			}

			IO m_io;
		};
	}

	TEST_F(ClassBinaryTest, EmptyClassIsFiveZeroBytes)
	{
		const Instance& empty = MakeClass(u"BinaryEmpty");
		const std::string bytes = Write(empty, false);
		EXPECT_EQ(bytes, std::string(5, '\0'));
		const Instance& read = Read(bytes, false);
		EXPECT_TRUE(read.GetVariables().IsEmpty() && read.GetMethods().empty() && read.GetDelegates().empty());
	}

	TEST_F(ClassBinaryTest, FullClassRoundTripsItsDeclarations)
	{
		for (const bool debug : {false, true})
			for (const core::SpecificType owner : {BINARY_TEST_OWNER, core::SpecificType(core::NO_SPECIFIC_TYPE)})
			{
				SCOPED_TRACE(debug);
				SCOPED_TRACE(owner.GetId());
				const Instance& source = MakeFullClass(owner);
				const std::string bytes = Write(source, debug);
				const Instance& read = Read(bytes, debug, owner);
				// The text form shows every declaration the two hold.
				EXPECT_EQ(m_io.SaveData(read), m_io.SaveData(source));

				const Method& step = *read.GetMethodSafe(u"Step");
				EXPECT_TRUE(step.CanYield() && step.HasFinalizer());
				EXPECT_EQ(step.GetDecoratorName(), u"BinaryTestDecorated");
				EXPECT_TRUE(step.HasUsedData());
				ASSERT_EQ(step.GetInDelegates().Size(), 1u);
				EXPECT_TRUE(step.GetInDelegates()[0].GetArguments()[0].reference);
				EXPECT_EQ(step.GetInDelegates()[0].GetArguments()[1].name, u"Label");
				EXPECT_FALSE(step.GetAttributes()[1].CanBeNull());
				EXPECT_EQ(step.GetLocalVariables().Size(), 1u);
				if (const Method* pure = read.GetMethodSafe(u"Abstract"))
					EXPECT_TRUE(pure->IsPureVirtual() && !pure->IsInvokable() && !pure->HasFinalizer());
				else
					EXPECT_EQ(owner.GetId(), core::NO_SPECIFIC_TYPE);
				EXPECT_TRUE(read.GetMacroSafe(u"Twice")->GetAttributes()[0].IsReference());
				EXPECT_TRUE(read.GetMacroSafe(u"Twice")->GetReturns()[0].IsReference());
				// Without an owner type, variables and custom triggers are static; delegates keep their flag.
				EXPECT_EQ(read.GetVariable(u"Health")->IsStatic(), owner.GetId() == core::NO_SPECIFIC_TYPE);
				EXPECT_FALSE(read.GetDelegates().begin()->second->IsStatic());
				EXPECT_FALSE(read.GetCustomTriggerSafe(u"OnHit")->GetAttributes().IsEmpty());
				EXPECT_TRUE(read.GetCustomTriggerSafe(u"OnHit")->IsStatic());
				DestroyClass(read);
				DestroyClass(source);
			}
	}

	// Every prefix of a written class is refused, in both stream forms.
	TEST_F(ClassBinaryTest, EveryPrefixOfAWrittenClassIsRefused)
	{
		const Instance& source = MakeFullClass(BINARY_TEST_OWNER);
		for (const bool debug : {false, true})
		{
			const std::string bytes = Write(source, debug);
			for (std::size_t length = 0; length < bytes.size(); ++length)
			{
				Instance& instance = MakeClass(u"BinaryPrefix", nullptr, u"Game", u"Scripts", BINARY_TEST_OWNER);
				const std::string prefix = bytes.substr(0, length);
				file::InFileStream stream(sys::StringView(prefix), debug);
				EXPECT_THROW(m_io.LoadDataBinary(instance, stream), file::FileException) << "prefix of " << length << " bytes, debug " << debug;
				DestroyClass(instance);
			}
		}
	}

	TEST_F(ClassBinaryTest, OutOfRangeAndRepeatedFieldsAreRefused)
	{
		struct Case
		{
			const char* what;
			void (*write)(file::OutFileStream&);
			std::string message;
		};
		const Case cases[] = {
			{"visibility",
				[](file::OutFileStream& s) {
					for (int i = 0; i < 4; ++i)
						s.WriteByte(0);
					s.WriteByte(1);
					s.WriteWideString(u"D");
					s.WriteBool(true);
					s.WriteByte(3);
					s.WriteByte(0);
				},
				"Invalid value 3 in a delegate's visibility."},
			{"getter visibility",
				[](file::OutFileStream& s) {
					s.WriteByte(0);
					s.WriteByte(0);
					s.WriteByte(1);
					s.WriteWideString(u"V");
					for (int i = 0; i < 3; ++i)
						s.WriteBool(false);
					s.WriteByte(0);
					s.WriteByte(4);
				},
				"Invalid value 4 in a variable's getter visibility."},
			{"method type",
				[](file::OutFileStream& s) {
					s.WriteByte(1);
					s.WriteWideString(u"M");
					s.WriteBool(true);
					s.WriteByte(4);
				},
				"Invalid value 4 in a method type."},
			{"macro type",
				[](file::OutFileStream& s) {
					s.WriteByte(0);
					s.WriteByte(1);
					s.WriteWideString(u"M");
					s.WriteByte(2);
				},
				"Invalid value 2 in a macro type."},
			{"repeated name",
				[](file::OutFileStream& s) {
					for (int i = 0; i < 4; ++i)
						s.WriteByte(0);
					s.WriteByte(2);
					for (int i = 0; i < 2; ++i)
					{
						s.WriteWideString(u"D");
						s.WriteBool(true);
						s.WriteByte(0);
						s.WriteByte(0);
					}
				},
				"The delegate name 'D' is stored twice."},
			{"unknown decorator",
				[](file::OutFileStream& s) {
					s.WriteByte(0);
					s.WriteByte(1);
					s.WriteWideString(u"M");
					s.WriteByte(0);
					s.WriteByte(0);
					s.WriteByte(0);
					s.WriteByte(0);
					s.WriteByte(0);
					s.WriteWideString(u"BinaryNoSuchDecorator");
				},
				"The decorator 'BinaryNoSuchDecorator' is not registered."},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			file::OutFileStreamStoreMemory store(false);
			const std::size_t header = store.GetData().Size();
			c.write(store);
			const std::string bytes = store.TakeData().substr(header);
			Instance& instance = MakeClass(u"BinaryBad", nullptr, u"Game", u"Scripts", BINARY_TEST_OWNER);
			file::InFileStream stream(sys::StringView(bytes), false);
			try
			{
				m_io.LoadDataBinary(instance, stream);
				ADD_FAILURE() << "not refused";
			}
			catch (const file::FileException& error)
			{
				const std::string text = error.what();
				EXPECT_NE(text.find("Failed to read the built script class of asset 'Game\\Scripts\\BinaryBad.vasset2'"), std::string::npos) << text;
				EXPECT_NE(text.find(c.message), std::string::npos) << text;
			}
			DestroyClass(instance);
		}
	}

	TEST_F(ClassBinaryTest, WriterRefusesExcludedBasesAndOverfullKinds)
	{
		Instance& base = MakeClass(u"BinaryBase");
		Instance& derived = MakeClass(u"BinaryDerived", &base);
		const_cast<asset2::BaseAsset&>(base.GetAsset()).SetExcludeFromBuild(true);
		vl::test::LogCapture log;
		file::OutFileStreamStoreMemory store(false);
		const std::size_t header = store.GetData().Size();
		try
		{
			m_io.SaveDataBinary(store, derived);
			ADD_FAILURE() << "not refused";
		}
		catch (const VLBuildError& error)
		{
			EXPECT_EQ(std::string(error.what()), sys::format("Instance of asset '{}' (which is excluded from build), is used as base of instance '{}' which is part of build.",
													  sys::toUtf8(asset2::makeAssetIdentifier(base.GetAsset())), sys::toUtf8(asset2::makeAssetIdentifier(derived.GetAsset()))));
		}
		const_cast<asset2::BaseAsset&>(base.GetAsset()).SetExcludeFromBuild(false);
		// Logged before it was thrown, though the caller caught it.
		ASSERT_EQ(log.Entries().size(), 1u);
		EXPECT_EQ(log.Entries()[0].module, "EVENT");
		EXPECT_EQ(log.Entries()[0].type, sys::LogType::Error);
		EXPECT_EQ(log.Entries()[0].message, sys::format("Instance of asset '{}' (which is excluded from build), is used as base of instance '{}' which is part of build.",
												 sys::toUtf8(asset2::makeAssetIdentifier(base.GetAsset())), sys::toUtf8(asset2::makeAssetIdentifier(derived.GetAsset()))));
		log.Clear();

		Instance& crowded = MakeClass(u"BinaryCrowded");
		for (int i = 0; i < 256; ++i)
			crowded.AddDelegate(u"D" + sys::fromUtf8(std::to_string(i)), true);
		try
		{
			m_io.SaveDataBinary(store, crowded);
			ADD_FAILURE() << "not refused";
		}
		catch (const VLBuildError& error)
		{
			EXPECT_NE(std::string(error.what()).find("'BinaryCrowded' has 256 delegates"), std::string::npos) << error.what();
			EXPECT_EQ(log.Messages("EVENT"), (std::vector<std::string>{"Error: " + std::string(error.what())}));
		}
		EXPECT_EQ(store.GetData().Size(), header);
	}
}
