#include "LinkedUnitTestSupport.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::event
{
	namespace linkedtest = vl::test;

	namespace
	{
		// Five commands: a producer of two returns, a user of both whose
		// first attribute was broken into three pins, a constant, and two
		// trailing commands of an entry that no registry holds.
		linkedtest::LinkedUnitSpec fiveCommandUnit()
		{
			linkedtest::LinkedUnitSpec unit;
			unit.values = {7, 11};
			unit.views = {0, 4, -1};
			unit.attributePins = {3, 0, 0};
			unit.returnCount = 2;
			unit.delegateArguments = 2;
			unit.delegates = {{2, 0}};
			unit.declarations = {
				{.returns = {2, 0}, .inputs = 1, .outputs = 1},
				{.attributes = {3, 0}, .inputs = 1, .outputs = 2},
				{.attributes = {3, 0}, .outDelegates = {1, 0}, .inputs = 1},
				{},
			};
			unit.commands = {
				{.targetDeclaration = 0, .declaration = 0, .entryName = u"LinkedUnitNode", .id = 10, .sourceUID = 100, .outputs = {1, 0}},
				{.targetDeclaration = 1, .declaration = 2, .checkReturn = true, .id = 11, .sourceUID = 101, .brokenAttributes = 1,
					.firstValues = {2, 0}, .secondValues = {1, 1}, .outputs = {2, 1}, .returns = {2, 3}},
				{.targetDeclaration = 3, .declaration = 3, .id = 12, .sourceUID = 102, .firstValues = {1, 2}},
				{.targetDeclaration = 3, .declaration = 3, .entryName = u"LinkedUnitMissing", .id = 13},
				{.targetDeclaration = 3, .declaration = 3, .id = 14, .container = 11},
			};
			unit.targets = {{1, 0}, {0xFFFFFFFFu}, {2, 0}, {0, 1, 4}, {0, 0}};
			unit.trailing = 2;
			return unit;
		}

		class LinkedUnitNodeType final : public RegistryEntry
		{
		public:
			LinkedUnitNodeType() : RegistryEntry(TargetType::Default, Declaration::CreateConst(u"LinkedUnitNode", {}, {}), NO_WATCHED_SLOT, false) {}

			bool CanAdd(const UnitContext&) const override { return true; }
			void CheckIsValidAt(ValidityContext&) const override {}

		private:
			Declaration GenerateDeclaration() const override { return Declaration::CreateConst(u"LinkedUnitNode", {}, {}); }
			void OnCompile(CompilationContext&) const override {}
		};

		class LinkedUnitEntry
		{
		public:
			LinkedUnitEntry()
			{
				Registry::Register(GLOBAL_SCOPE, sys::SharedPtr<RegistryEntry>(new LinkedUnitNodeType()), u"Tests");
				entry = Registry::GetEntry(GLOBAL_SCOPE, u"LinkedUnitNode");
			}
			~LinkedUnitEntry() { Registry::Unregister(GLOBAL_SCOPE, u"LinkedUnitNode"); }

			const RegistryEntry* entry = nullptr;
		};

		RuntimeExecutionUnit readLinkedUnit(const std::string& bytes, bool debug)
		{
			file::InFileStream stream(bytes, debug);
			return RuntimeExecutionUnit(stream);
		}
	}

	TEST(RuntimeExecutionUnitTest, ReadsCommandsDeclarationsValuesAndTargetsInBothForms)
	{
		const LinkedUnitEntry registered;
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			const std::string bytes = linkedtest::writtenLinkedUnit(fiveCommandUnit(), debug);
			file::InFileStream stream(bytes, debug);
			const RuntimeExecutionUnit unit(stream);
			EXPECT_EQ(stream.GetPosition(), bytes.size());
			EXPECT_EQ(registered.entry->NumRefs(), 2);

			ASSERT_EQ(unit.GetNumCommands(), 5u);
			EXPECT_EQ(unit.GetNumCompiledCommands(), 3u);
			EXPECT_FALSE(unit.GetContextFlag());
			const RuntimeCommand& producer = unit.GetCommand(0);
			const RuntimeCommand& user = unit.GetCommand(1);
			const RuntimeCommand& constant = unit.GetCommand(2);
			EXPECT_EQ(producer.GetEntry(), registered.entry);
			EXPECT_EQ(producer.GetName(), sys::WStringView(u"LinkedUnitNode"));
			EXPECT_EQ(unit.GetCommand(3).GetEntry(), nullptr);
			EXPECT_EQ(unit.GetCommand(3).GetName(), sys::WStringView(u"<EXCLUDED>"));
			EXPECT_EQ(unit.GetCommand(4).GetOwningContainer().id, 11);

			// Declarations share the storage's pin records; no attributes read as null.
			EXPECT_EQ(&user.GetDeclaration(true).GetAttribute(0), &user.GetDeclaration(false).GetAttribute(0));
			EXPECT_EQ(producer.GetDeclaration(false).GetAttributes().Data(), nullptr);
			EXPECT_EQ(producer.GetDeclaration(false).GetNumReturns(), 2);
			ASSERT_EQ(user.GetDeclaration(false).GetOutDelegates().Size(), 1);
			EXPECT_EQ(user.GetDeclaration(false).GetOutDelegates()[0].GetArguments().Size(), 2);

			// Constants and empty views.
			EXPECT_EQ(*static_cast<const std::int32_t*>(user.GetAttributeValue(1, true).GetData()), 11);
			EXPECT_EQ(*static_cast<const std::int32_t*>(user.GetAttributeValue(0, false).GetData()), 11);
			EXPECT_EQ(constant.GetAttributeValue(0, true).GetData(), nullptr);
			EXPECT_THROW(constant.GetAttributeValue(1, true), std::out_of_range);

			// Targets: -1 is unconnected, every other index is the unit's command.
			EXPECT_EQ(producer.GetOutputTarget(0).command, &user);
			EXPECT_EQ(user.GetOutputTarget(0).command, nullptr);
			EXPECT_EQ(user.GetOutputTarget(0).slot, 255);
			EXPECT_EQ(user.GetOutputTarget(0).secondSlot, 255);
			EXPECT_EQ(user.GetOutputTarget(1).command, &constant);
			const RuntimeReturnTarget source = user.GetReturnTarget(0);
			EXPECT_EQ(source.command, &producer);
			EXPECT_EQ(source.slot, 1);
			EXPECT_EQ(source.secondSlot, 4);
			EXPECT_EQ(source.GetID(), 10u);
			EXPECT_EQ(source.ToSourceTarget().secondSlot, 255);
			EXPECT_EQ(&getTargetReturn(source, false), &producer.GetDeclaration(false).GetReturn(1));
			EXPECT_EQ(getReturnTargetOf({&user, 1}).command, &producer);
		}
		EXPECT_EQ(registered.entry->NumRefs(), 1);
	}

	TEST(RuntimeExecutionUnitTest, NodeQueries)
	{
		const std::string bytes = linkedtest::writtenLinkedUnit(fiveCommandUnit(), false);
		const RuntimeExecutionUnit unit = readLinkedUnit(bytes, false);
		const RuntimeCommand& producer = unit.GetCommand(0);
		const RuntimeCommand& user = unit.GetCommand(1);
		const RuntimeCommand& constant = unit.GetCommand(2);
		struct Case
		{
			const char* what;
			std::function<std::uint64_t()> actual;
			std::uint64_t expected;
		};
		const Case cases[] = {
			{"target slot 0", [&] { return user.GetTargetAttributeSlot(0); }, 0},
			{"target slot after a 3-pin break", [&] { return user.GetTargetAttributeSlot(1); }, 3},
			{"target slot without breaks", [&] { return producer.GetTargetAttributeSlot(1); }, 1},
			{"broken attributes", [&] { return user.GetNumBrokenAttributes(); }, 1},
			{"any broken", [&] { return user.IsAnyAttributeBroken(); }, 1},
			{"constant without pins", [&] { return constant.IsConst(); }, 1},
			{"not constant with an output", [&] { return producer.IsConst(); }, 0},
			{"return check used by output 1", [&] { return user.IsReturnCheckUsed(); }, 1},
			{"return check unused", [&] { return constant.IsReturnCheckUsed(); }, 0},
			{"intrinsic type 1", [&] { return user.IsIntrinsic(); }, 0},
			{"check return", [&] { return user.CheckReturn(); }, 1},
			{"attribute connected", [&] { return user.IsAttributeConnected(0); }, 1},
			{"output unconnected", [&] { return user.IsOutputConnected(0); }, 0},
			{"no delegate targets", [&] { return user.GetDelegateTargets().Size(); }, 0},
			{"hash differs by slot",
				[&] { return hashCommandSlot(&user, 0) != hashCommandSlot(&user, 1); }, 1},
			{"hash is stable", [&] { return hashCommandSlot(&user, 1) == hashCommandSlot(&user, 1); }, 1},
		};
		for (const Case& test : cases)
			EXPECT_EQ(test.actual(), test.expected) << test.what;
		// Past the 32-slot mask nothing is broken.
		EXPECT_FALSE(user.IsAttributeBroken(32));
		EXPECT_FALSE(user.IsReturnBroken(200));
	}

	TEST(RuntimeExecutionUnitTest, MovingACommandLeavesOneReferenceToDrop)
	{
		const LinkedUnitEntry registered;
		const std::string bytes = linkedtest::writtenLinkedUnit(fiveCommandUnit(), false);
		file::InFileStream stream(bytes, false);
		RuntimeCommandStorage storage(stream);
		RuntimeDeclarationStorage declarations(stream);
		stream.ReadByte();
		stream.ReadByte();
		stream.ReadByte();
		const std::uint32_t declarationCount = stream.ReadUInt();
		for (std::uint32_t i = 0; i < declarationCount; ++i)
			storage.vDeclarations.EmplaceBack(stream, declarations);
		stream.ReadUInt();
		RuntimeCommandDeserializationContext context{stream, storage};
		{
			RuntimeCommand read(context);
			EXPECT_EQ(registered.entry->NumRefs(), 2);
			const RuntimeCommand moved(std::move(read));
			EXPECT_EQ(moved.GetEntry(), registered.entry);
			EXPECT_EQ(registered.entry->NumRefs(), 2);
		}
		EXPECT_EQ(registered.entry->NumRefs(), 1);
	}

	TEST(RuntimeExecutionUnitTest, DamagedIndicesAreRefused)
	{
		const LinkedUnitEntry registered;
		struct Case
		{
			const char* what;
			std::function<void(linkedtest::LinkedUnitSpec&)> damage;
		};
		const Case cases[] = {
			{"declaration index", [](linkedtest::LinkedUnitSpec& unit) { unit.commands[1].declaration = 4; }},
			{"target declaration index", [](linkedtest::LinkedUnitSpec& unit) { unit.commands[0].targetDeclaration = 99; }},
			{"attribute run", [](linkedtest::LinkedUnitSpec& unit) { unit.declarations[1].attributes = {3, 1}; }},
			{"delegate run", [](linkedtest::LinkedUnitSpec& unit) { unit.delegates[0] = {3, 0}; }},
			{"value view position", [](linkedtest::LinkedUnitSpec& unit) { unit.views[1] = 6; }},
			{"value list run", [](linkedtest::LinkedUnitSpec& unit) { unit.commands[2].firstValues = {1, 3}; }},
			{"target run", [](linkedtest::LinkedUnitSpec& unit) { unit.commands[1].returns = {3, 3}; }},
			{"target command", [](linkedtest::LinkedUnitSpec& unit) { unit.targets[2].command = 5; }},
			{"command data", [](linkedtest::LinkedUnitSpec& unit) { unit.commands[2].dataOffset = 0; }},
			{"trailing count", [](linkedtest::LinkedUnitSpec& unit) { unit.trailing = 6; }},
		};
		for (const bool debug : {false, true})
			for (const Case& test : cases)
			{
				linkedtest::LinkedUnitSpec unit = fiveCommandUnit();
				test.damage(unit);
				const std::string bytes = linkedtest::writtenLinkedUnit(unit, debug);
				EXPECT_THROW(readLinkedUnit(bytes, debug), file::FileException) << test.what << (debug ? " (debug)" : "");
				EXPECT_EQ(registered.entry->NumRefs(), 1) << test.what;
			}
	}

	TEST(RuntimeExecutionUnitTest, OptionalUnitAndDebugChecks)
	{
		std::ostringstream absent;
		file::OutFileStream(absent, false).WriteBool(false);
		const std::string noUnit = absent.str();
		file::InFileStream none(noUnit, false);
		EXPECT_EQ(readOptionalExecutionUnit(none), nullptr);

		// A debug unit whose storage check value is wrong is refused.
		std::string bytes = linkedtest::writtenLinkedUnit(fiveCommandUnit(), true);
		bytes[8] ^= 0x01;
		EXPECT_THROW(readLinkedUnit(bytes, true), file::FileException);
	}
}
