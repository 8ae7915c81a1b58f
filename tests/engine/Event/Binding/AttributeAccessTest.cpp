// Reflected members reached from script code: typed access at a fixed
// offset, and the accessor functors otherwise, their stack types, the
// copy function of reference-counted objects and their run-time effect.

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Binding/AttributeAccess.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "tests/engine/Event/Binding/FunctorTestSupport.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"
#include "tests/engine/Event/Bytecode/GeneratorTestSupport.h"

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		struct AccessProbe
		{
			std::int32_t pad = 0;
			std::uint8_t level = 0;
			std::int32_t health = 0;
			void* target = nullptr;
			int changes = 0;
		};

		// Functions of one member of AccessProbe, with or without an offset and accessors.
		class AccessProbeFunctions final : public core::BaseAttributeFunctions
		{
		public:
			enum class Member
			{
				Level,
				Health,
				Target,
			};

			AccessProbeFunctions(TypeId type, Member member, bool fixedOffset, bool notifies)
				: m_type(type), m_member(member), m_fixedOffset(fixedOffset), m_notifies(notifies)
			{
			}

			sys::Pointer<core::BaseAttributeFunctions> CloneBase() const override { return sys::Pointer<core::BaseAttributeFunctions>(new AccessProbeFunctions(*this)); }
			TypeId GetTypeId() const override { return m_type; }
			core::AttributeOffset GetOffset() const override
			{
				return m_fixedOffset ? core::AttributeOffset(static_cast<std::uint64_t>(Offset())) : core::AttributeOffset();
			}
			bool CanBeReference() const override { return false; }
			bool CanReadAsReference() const override { return false; }
			core::AttributeSetter MakeSetter() const override
			{
				if (m_fixedOffset && !m_notifies)
					return {};
				return [offset = Offset(), size = Size()](void* object, const void* value)
				{
					std::memcpy(static_cast<char*>(object) + offset, value, size);
					++static_cast<AccessProbe*>(object)->changes;
				};
			}
			core::AttributeGetter MakeGetter(core::VariableGetterMode) const override
			{
				if (m_fixedOffset)
					return {};
				return [offset = Offset(), size = Size()](const void* object, void* destination)
				{ std::memcpy(destination, static_cast<const char*>(object) + offset, size); };
			}
			core::AttributeCopy MakeCopy() const override
			{
				if (m_fixedOffset && !m_notifies)
					return {};
				return [offset = Offset(), size = Size()](void* destination, const void* source)
				{ std::memcpy(static_cast<char*>(destination) + offset, static_cast<const char*>(source) + offset, size); };
			}

		private:
			std::size_t Offset() const
			{
				switch (m_member)
				{
				case Member::Level:
					return offsetof(AccessProbe, level);
				case Member::Health:
					return offsetof(AccessProbe, health);
				default:
					return offsetof(AccessProbe, target);
				}
			}
			std::size_t Size() const { return m_member == Member::Level ? 1 : m_member == Member::Health ? 4 : 8; }

			TypeId m_type;
			Member m_member;
			bool m_fixedOffset;
			bool m_notifies;
		};

		// The listing's lines without indentation and alignment.
		std::vector<std::string> accessCode(const BytecodeGenerator& generator) { return vl::test::compactCode(generator.GetInstructions()); }

		struct AccessRun
		{
			explicit AccessRun(AccessProbe& probe) : stack(64) { state.pStack = &stack; state.pThis = &thisData; stack.Push<void*>(&probe); }

			void Run(const BytecodeGenerator& generator) { functor_test::runOnlyCall(generator.GetInstructions(), state); }

			Stack stack;
			ExecutionState state;
			alignas(8) char thisData[16] = {};
		};

		// Records which copy function of the reference-counted test type stored what.
		std::vector<std::string> g_accessCopies;
		void accessInitCopy(void** destination, void* object)
		{
			*destination = object;
			g_accessCopies.push_back("init");
		}
		void accessAssign(void** destination, void* object)
		{
			*destination = object;
			g_accessCopies.push_back("assign");
		}

		class AttributeAccessTest : public ::testing::Test
		{
		protected:
			static void SetUpTestSuite()
			{
				vl::test::registerInstructionTestTypes();
				// The listing names the value type (registered once, as the core package does).
				core::BaseTypeRegistry::RegisterType(u"Int", TypeId(VariableType::Int));
				BytecodeTypeGenerator::Init();
				impl::initAttributeAccess();
			}
		};
	}

	TEST_F(AttributeAccessTest, FixedOffsetsAreTypedAccessesAndOtherMembersCallTheirFunctors)
	{
		const TypeId intType(VariableType::Int);
		const AccessProbeFunctions plain(intType, AccessProbeFunctions::Member::Health, true, false);
		const AccessProbeFunctions notifying(intType, AccessProbeFunctions::Member::Health, true, true);
		const AccessProbeFunctions accessed(intType, AccessProbeFunctions::Member::Health, false, false);
		const AttributeDefinition plainHealth(u"AccessProbe", plain, u"Health");
		const AttributeDefinition notifyingHealth(u"AccessProbeNotifying", notifying, u"Health");
		const AttributeDefinition accessedHealth(u"AccessProbeAccessed", accessed, u"Health");

		struct Case
		{
			const char* name;
			std::function<void(BytecodeGenerator&)> write;
			std::vector<std::string> code;
		};
		const Case cases[] = {
			{"read at an offset", [&](BytecodeGenerator& generator) { generator.WriteAttributeGetter(std::nullopt, false, plainHealth); }, {"LoadWord (%rsp)+8"}},
			{"written at an offset", [&](BytecodeGenerator& generator) { generator.WriteAttributeSetter(plainHealth); }, {"StoreWord (%rsp)+8"}},
			{"copied at an offset", [&](BytecodeGenerator& generator) { generator.WriteAttributeCopy(plainHealth); }, {"LoadWord (%rsp)+8", "StoreWord (%rsp)+8"}},
			{"a change callback is written through the functor", [&](BytecodeGenerator& generator) { generator.WriteAttributeSetter(notifyingHealth); },
				{"CallFunctor SetAttribute, .CFUNCTOR0", "CData:", ".CFUNCTOR0:", ".Setter Int", ".Attribute AccessProbeNotifying::Health"}},
			{"read through the functor", [&](BytecodeGenerator& generator) { generator.WriteAttributeGetter(std::nullopt, false, accessedHealth); },
				{"CallFunctor GetAttributeStack, .CFUNCTOR0", "CData:", ".CFUNCTOR0:", ".Attribute AccessProbeAccessed::Health", ".EnumClass Init",
					".Getter Int"}},
			{"copied through the functor", [&](BytecodeGenerator& generator) { generator.WriteAttributeCopy(accessedHealth); },
				{"CallFunctor CopyAttribute, .CFUNCTOR0", "CData:", ".CFUNCTOR0:", ".Attribute AccessProbeAccessed::Health"}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			BytecodeGenerator generator;
			c.write(generator);
			EXPECT_EQ(accessCode(generator), c.code);
		}
	}

	TEST_F(AttributeAccessTest, StackTypesFollowTheValueType)
	{
		ASSERT_TRUE(StructBytecodeRegistry::CanStoreOnStack(vl::test::pairType()));
		ASSERT_FALSE(StructBytecodeRegistry::CanStoreOnStack(vl::test::wideType()));
		struct Case
		{
			TypeId type;
			std::uint8_t setter;
			std::uint8_t getter;
		};
		const Case cases[] = {
			{TypeId(VariableType::Bool), 0, 0},
			{TypeId(VariableType::Byte), 1, 1},
			{TypeId(VariableType::Int), 2, 2},
			{TypeId(VariableType::Float), 3, 3},
			{TypeId(VariableType::String), 7, 6},
			{TypeId(VariableType::Object, vl::test::thingType()), 7, 6},
			{TypeId(VariableType::Int, core::NO_SPECIFIC_TYPE, true), 6, 6},
			{TypeId(VariableType::Struct, vl::test::pairType()), 4, 4},
			{TypeId(VariableType::Struct, vl::test::wideType()), 6, 6},
			{TypeId(VariableType::Struct, vl::test::tinyType()), 5, 5},
		};
		for (const Case& c : cases)
		{
			EXPECT_EQ(impl::setterStackAlternative(c.type), c.setter) << sys::narrowString(c.type.ToString());
			EXPECT_EQ(impl::getterStackAlternative(c.type), c.getter) << sys::narrowString(c.type.ToString());
		}
	}

	TEST_F(AttributeAccessTest, AByteAttributeReadsAndWritesThroughItsFunctors)
	{
		const AccessProbeFunctions byteFunctions(TypeId(VariableType::Byte), AccessProbeFunctions::Member::Level, false, false);
		const AttributeDefinition level(u"AccessProbe", byteFunctions, u"Level");
		AccessProbe probe;

		AccessRun write(probe);
		write.stack.Push<std::uint8_t>(200);
		BytecodeGenerator setter;
		setter.WriteAttributeSetter(level);
		write.Run(setter);
		EXPECT_EQ(probe.level, 200);
		EXPECT_EQ(probe.changes, 1);
		EXPECT_TRUE(write.stack.IsEmpty());

		AccessRun read(probe);
		BytecodeGenerator getter;
		getter.WriteAttributeGetter(std::nullopt, false, level);
		read.Run(getter);
		EXPECT_EQ(read.stack.Pop<std::uint8_t>(), 200);
		EXPECT_TRUE(read.stack.IsEmpty());
	}

	TEST_F(AttributeAccessTest, ReferenceCountedObjectsAreCopiedByTheTargetsInitialisation)
	{
		core::ObjectRegistry::RegisterType<vl::test::Thing>(u"InstrThing");
		const std::uint8_t thing = vl::test::thingType();
		const ObjectBytecodeRegistry::Entry previous = ObjectBytecodeRegistry::GetEntry(thing);
		ObjectBytecodeRegistry::Entry counted = previous;
		counted.m_refCountable = 1;
		counted.m_initCopy = &accessInitCopy;
		counted.m_assign = &accessAssign;
		ObjectBytecodeRegistry::Register(thing, counted);

		const AccessProbeFunctions objectFunctions(TypeId(VariableType::Object, thing), AccessProbeFunctions::Member::Target, false, false);
		const AttributeDefinition target(u"AccessProbe", objectFunctions, u"Target");
		int referenced = 0;
		AccessProbe probe;
		probe.target = &referenced;
		for (const bool init : {true, false})
		{
			g_accessCopies.clear();
			AccessRun run(probe);
			BytecodeGenerator generator;
			generator.WriteAttributeGetter(ReturnTarget{TargetLocation(ThisLocation{8}), 0, static_cast<std::uint8_t>(init), 0}, false, target);
			const std::vector<std::string> code{"CallFunctor GetAttributeTargetRefCounted, .CFUNCTOR0", "CData:", ".CFUNCTOR0:",
				init ? ".Target (%exc)+8[INIT]" : ".Target (%exc)+8", ".Attribute AccessProbe::Target", init ? ".EnumClass Init" : ".EnumClass Set",
				".ObjectType"};
			EXPECT_EQ(accessCode(generator), code) << init;
			run.Run(generator);
			EXPECT_EQ(g_accessCopies, std::vector<std::string>{init ? "init" : "assign"});
			void* stored = nullptr;
			std::memcpy(&stored, run.thisData + 8, sizeof(stored));
			EXPECT_EQ(stored, &referenced);
			EXPECT_TRUE(run.stack.IsEmpty());
		}
		ObjectBytecodeRegistry::Register(thing, previous);
	}
}
