// Attribute access of the compilation context: the self object, null checks,
// constant producers compiled lazily once per path (and again after a
// conditional call), returns left on the stack, broken struct attributes and
// whether a return is stored as a reference.

#include "CompilationContextTestSupport.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using AttributeLines = std::vector<std::string>;

		const core::TypeId attributeInt(core::VariableType::Int);

		struct AttributeContextThing
		{
			std::uint16_t GetDynamicSubType() const { return 0; }
		};

		core::TypeId attributeThingType()
		{
			using Helper = core::ObjectHelper<AttributeContextThing>;
			if (!Helper::IsRegistered())
			{
				Helper::Register();
				Helper::SetSelfObject(sys::Pointer<AttributeContextThing>(new AttributeContextThing()));
			}
			return core::TypeId(core::VariableType::Object, Helper::GetStaticType());
		}

		RuntimeAttributeDeclaration nullableAttribute(core::TypeId type, bool canBeNull)
		{
			RuntimeAttributeDeclaration attribute = queryAttribute(type);
			attribute.canBeNull = canBeNull ? 1 : 0;
			return attribute;
		}
	}

	TEST(CompilationContextAttributeTest, SelfObjectAndNullChecks)
	{
		ContextUnit unit;
		CallbackEntry entry;
		const core::TypeId thing = attributeThingType();
		const RuntimeDeclaration produced({}, {queryReturn(thing)}, 1);
		RuntimeCommand& producer = unit.Add({}, {.entry = &entry, .declaration = &produced});
		const RuntimeDeclaration used(
			{queryAttribute(thing), nullableAttribute(thing, false), nullableAttribute(thing, true), nullableAttribute(thing, false)}, {}, 1);
		void* self = core::ObjectHelper<AttributeContextThing>::GetSelfObject();
		const core::ConstVariableView selfView(&self, thing);
		RuntimeCommand& command = unit.Add({.instanceAttribute = true}, {.entry = &entry,
			.declaration = &used,
			.vAttributeValues = {selfView, {}, {}, selfView},
			.vReturnTargets = {{}, {&producer, 0}, {&producer, 0}}});
		CompilationContext context = unit.Context(command);
		const LocalLocation object = context.AllocateLocal(thing, CompilationContext::LIFETIME_NONE, false);
		unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{thing, object}, 0);

		struct Case
		{
			std::uint8_t slot;
			AttributeLines code;
		};
		const Case cases[] = {
			{0, {"LoadThis"}},
			{1, {"LoadDword " + object.Format(), "CheckNullRef 1"}},
			{2, {"LoadDword " + object.Format()}},
			// A constant is never checked: the self object as an ordinary attribute is its owner.
			{3, {"LoadDword (%exc)+40"}},
		};
		for (const Case& c : cases)
		{
			const std::uint32_t mark = unit.Mark();
			context.AccessAttribute(c.slot);
			EXPECT_EQ(unit.Code(mark), c.code) << int(c.slot);
		}
		EXPECT_TRUE(context.IsAttributeSelf(0));
		EXPECT_FALSE(context.IsAttributeSelf(1));
		EXPECT_TRUE(context.AccessInstanceObjectAttribute(0));

		// Without a local for the running producer's return the lookup fails.
		unit.state.GetSlotLocals().ResolveValue({&producer, 0}, 0);
		EXPECT_THROW(context.AccessAttribute(1), std::out_of_range);
	}

	TEST(CompilationContextAttributeTest, AttributesForACall)
	{
		ContextUnit unit;
		CallbackEntry entry;
		const core::TypeId thing = attributeThingType();
		void* self = core::ObjectHelper<AttributeContextThing>::GetSelfObject();
		const core::ConstVariableView selfView(&self, thing);
		std::int32_t two = 2, three = 3;
		const core::ConstVariableView twoView(&two, attributeInt), threeView(&three, attributeInt);
		const RuntimeDeclaration produced({}, {queryReturn(thing)}, 1);
		RuntimeCommand& producer = unit.Add({}, {.entry = &entry, .declaration = &produced});
		const RuntimeDeclaration call({nullableAttribute(thing, true), queryAttribute(attributeInt), queryAttribute(attributeInt)}, {}, 1);
		RuntimeCommand& onSelf = unit.Add({}, {.entry = &entry,
			.declaration = &call,
			.vAttributeValues = {selfView, twoView, threeView},
			.vFullAttributeValues = {selfView, twoView, threeView}});
		RuntimeCommand& onOther = unit.Add({}, {.entry = &entry,
			.declaration = &call,
			.vAttributeValues = {{}, twoView, threeView},
			.vFullAttributeValues = {{}, twoView, threeView},
			.vReturnTargets = {{&producer, 0}}});
		CompilationContext selfContext = unit.Context(onSelf);
		const LocalLocation object = selfContext.AllocateLocal(thing, CompilationContext::LIFETIME_NONE, false);
		unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{thing, object}, 0);

		EXPECT_TRUE(selfContext.AccessAttributesForCall(false, 8));
		EXPECT_EQ(unit.Code(), (AttributeLines{"PushIntConst 2", "PushIntConst 3", "PushObjectConst 0x0000000000000000(RAW)"}));
		const std::uint32_t mark = unit.Mark();
		EXPECT_FALSE(unit.Context(onOther).AccessAttributesForCall(false, 8));
		EXPECT_EQ(unit.Code(mark), (AttributeLines{"LoadDword " + object.Format(), "PushIntConst 2", "PushIntConst 3", "MoveDwordToTop 8", "SwapThis"}));
	}

	TEST(CompilationContextAttributeTest, ConstantProducerOnTheStackIsCompiledOncePerPath)
	{
		ContextUnit unit;
		CallbackEntry producerEntry([](CompilationContext& context) {
			for (std::int32_t value : {1, 2, 3})
				context.Generator().WritePushIntConst(value);
		});
		CallbackEntry entry;
		const RuntimeDeclaration three({}, {queryReturn(attributeInt), queryReturn(attributeInt), queryReturn(attributeInt)});
		RuntimeCommand& producer = unit.Add({}, {.entry = &producerEntry, .declaration = &three}, true);
		const RuntimeDeclaration two({queryAttribute(attributeInt), queryAttribute(attributeInt)}, {}, 1);
		RuntimeCommand& command = unit.Add({}, {.entry = &entry,
			.declaration = &two,
			.vFullAttributeValues = {{}, {}},
			.vReturnTargets = {{&producer, 0}, {&producer, 0}}});
		CommandEvaluationRecord evaluation;
		evaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
		evaluation.duplicateCount = 1;
		unit.Record(command).mCommandStates[&producer].pRecord = &evaluation;
		CompilationContext owner = unit.Context(command);

		CallRecord call = owner.BeginCall();
		CompilationContext context(owner, call);
		context.AccessAttributes();
		EXPECT_EQ(unit.Code(), (AttributeLines{"PushIntConst 1", "PushIntConst 2", "PushIntConst 3", "Pop 4", "Pop 4", "Dup 4"}));
		EXPECT_EQ(producerEntry.compiles, 1);

		// Evaluated inside a conditional call, it is evaluated again after it.
		CallRecord second = owner.BeginCall();
		CompilationContext again(owner, second);
		{
			CompilationContext::ConditionalCall conditional = again.BeginConditionalCall();
			again.AccessAttribute(0);
			EXPECT_EQ(conditional.GetTable().vCommands.Size(), 1u);
		}
		again.AccessAttribute(1);
		EXPECT_EQ(producerEntry.compiles, 3);
	}

	TEST(CompilationContextAttributeTest, ProducerDeliveringInTargetsFillsSlotLocals)
	{
		ContextUnit unit;
		// The producer leaves its two returns on the stack; its entry promotes them implicitly.
		CallbackEntry producerEntry([](CompilationContext& context) {
			context.Generator().WritePushIntConst(7);
			context.Generator().WritePushIntConst(8);
		});
		CallbackEntry entry;
		const RuntimeDeclaration pair({}, {queryReturn(attributeInt), queryReturn(attributeInt)});
		RuntimeCommand& producer = unit.Add({}, {.entry = &producerEntry, .declaration = &pair}, true);
		const RuntimeDeclaration one({queryAttribute(attributeInt)}, {}, 1);
		RuntimeCommand& command = unit.Add({}, {.entry = &entry, .declaration = &one, .vReturnTargets = {{&producer, 1}}});
		CommandEvaluationRecord evaluation;
		evaluation.vReturnSlots.PushBack({1, SlotStateList::USED});
		evaluation.returnsInTargets = 1;
		unit.Record(command).mCommandStates[&producer].pRecord = &evaluation;
		CompilationContext owner = unit.Context(command);
		CallRecord call = owner.BeginCall();
		CompilationContext context(owner, call);

		const AttributeAsLocalState local = context.AccessAttributeAsLocal(0, false);
		ASSERT_TRUE(local.location);
		EXPECT_FALSE(local.isReference);
		EXPECT_EQ(unit.Code(), (AttributeLines{"PushIntConst 7", "PushIntConst 8", "StoreWord " + local.location.Format(), "Pop 4"}));
		EXPECT_TRUE(unit.state.GetRootFrame().IsInitialized(local.location));
		EXPECT_EQ(call.vReleaseList.Size(), 1u) << "the slot local lives with the call";
		context.AccessAttribute(0);
		EXPECT_EQ(unit.Code().back(), "LoadWord " + local.location.Format());
	}

	TEST(CompilationContextAttributeTest, DelegatesFromRunningAndConstantProducers)
	{
		ContextUnit unit;
		CallbackEntry entry;
		CallbackEntry maker([](CompilationContext& context) { context.Generator().WritePushQwordConst(uint128_t{1, 2}); });
		RuntimeCommand& running = unit.Add({}, {.entry = &entry});
		RuntimeCommand& constant = unit.Add({}, {.entry = &maker}, true);
		RuntimeCommand& command = unit.Add({}, {.entry = &entry, .vDelegateTargets = {{&running, 0}, {&constant, 0}, {}}});
		CommandEvaluationRecord evaluation;
		evaluation.vDelegateSlots.PushBack(0);
		evaluation.returnsInTargets = 1;
		unit.Record(command).mCommandStates[&constant].pRecord = &evaluation;
		CompilationContext owner = unit.Context(command);
		CallRecord call = owner.BeginCall();
		CompilationContext context(owner, call);
		const LocalLocation held = context.AllocateLocal(LocalVariableType::MakeQword(), CompilationContext::LIFETIME_NONE, false);
		unit.state.GetSlotLocals().AddQwordSlotLocal({&running, 0}, SlotLocal{LocalVariableType::MakeQword(), held}, 0);

		const std::uint32_t mark = unit.Mark();
		context.AccessDelegate(0);
		EXPECT_EQ(unit.Code(mark), AttributeLines{"LoadQword " + held.Format()});

		const std::uint32_t second = unit.Mark();
		context.AccessDelegate(1);
		ASSERT_EQ(call.vReleaseList.Size(), 1u);
		const LocalLocation made = call.vReleaseList[0].location;
		EXPECT_EQ(unit.Code(second), (AttributeLines{"PushQwordConst", "StoreQword " + made.Format(), "LoadQword " + made.Format()}));
		EXPECT_THROW(context.AccessDelegate(2), std::out_of_range);
	}

	TEST(CompilationContextAttributeTest, AttributeAsLocalCopiesAndAddressesMembers)
	{
		ContextUnit unit;
		CallbackEntry entry;
		StorageQueryEntry byReference;
		byReference.returnStorage = {AttributeStorageType::Reference, AttributeStorageType::Reference, AttributeStorageType::Reference};
		// Returns 1 and 2 are members (at 4 and 0) of a struct return; all three are handed over as pointers.
		RuntimeReturnDeclaration atFour = queryReturn(attributeInt), atZero = queryReturn(attributeInt);
		atFour.SetBrokenSource(BrokenSourceData{4, 0});
		atZero.SetBrokenSource(BrokenSourceData{0, 0});
		const RuntimeDeclaration plain({}, {queryReturn(attributeInt)}, 1);
		const RuntimeDeclaration members({}, {queryReturn(attributeInt), atFour, atZero}, 1);
		RuntimeCommand& value = unit.Add({}, {.entry = &entry, .declaration = &plain});
		RuntimeCommand& pointer = unit.Add({}, {.entry = &byReference, .declaration = &members});
		const RuntimeDeclaration three({queryAttribute(attributeInt), queryAttribute(attributeInt), queryAttribute(attributeInt)}, {}, 1);
		RuntimeCommand& command = unit.Add({}, {.entry = &entry,
			.declaration = &three,
			.vReturnTargets = {{&value, 0}, {&pointer, 1}, {&pointer, 2}}});
		CompilationContext context = unit.Context(command);
		const LocalLocation number = context.AllocateLocal(attributeInt, CompilationContext::LIFETIME_NONE, false);
		const LocalLocation address = context.AllocateLocal(LocalVariableType::MakeReference(attributeInt), CompilationContext::LIFETIME_NONE, false);
		SlotLocalTable& table = unit.state.GetSlotLocals();
		table.AddValueSlotLocal({&value, 0}, SlotLocal{attributeInt, number}, 0);
		table.AddValueSlotLocal({&pointer, 1}, SlotLocal{LocalVariableType::MakeReference(attributeInt), address}, 0);
		table.AddValueSlotLocal({&pointer, 2}, SlotLocal{LocalVariableType::MakeReference(attributeInt), address}, 0);

		// Without the copy flag the producer's own local; with it, a copy (the producer runs again on later paths).
		AttributeAsLocalState result = context.AccessAttributeAsLocal(0, false);
		EXPECT_EQ(result.location, number);
		EXPECT_TRUE(unit.generator.IsEmpty());
		result = context.AccessAttributeAsLocal(0, true);
		EXPECT_NE(result.location, number);
		EXPECT_FALSE(result.isReference);
		EXPECT_EQ(unit.Code(), (AttributeLines{"LoadWord " + number.Format(), "StoreWord " + result.location.Format()}));

		// A member behind the pointer is read there, not from the pointer local's own bytes.
		std::uint32_t mark = unit.Mark();
		result = context.AccessAttributeAsLocal(1, false);
		EXPECT_FALSE(result.isReference);
		EXPECT_EQ(unit.Code(mark),
			(AttributeLines{"LoadDword " + address.Format(), "LoadWord (%rsp)+4", "StoreWord " + result.location.Format()}));
		// At offset 0 the pointer addresses the member itself.
		mark = unit.Mark();
		result = context.AccessAttributeAsLocal(2, false);
		EXPECT_EQ(result.location, address);
		EXPECT_TRUE(result.isReference);
		EXPECT_EQ(unit.Mark(), mark);
	}

	TEST(CompilationContextAttributeTest, BrokenStructIsAssembledInALocal)
	{
		vl::test::registerInstructionTestTypes();
		ContextUnit unit;
		CallbackEntry entry;
		const core::TypeId pair(core::VariableType::Struct, vl::test::pairType());
		const RuntimeDeclaration produced({}, {queryReturn(attributeInt)}, 1);
		RuntimeCommand& producer = unit.Add({}, {.entry = &entry, .declaration = &produced});
		RuntimeAttributeDeclaration declared = queryAttribute(pair);
		declared.brokenPinCount = 2;
		const RuntimeDeclaration full({declared}, {}, 1);
		const RuntimeDeclaration expanded({queryAttribute(attributeInt), queryAttribute(attributeInt)}, {}, 1);
		const core::Variable five = core::Variable::FromValue(std::int32_t(5));
		RuntimeCommand& command = unit.Add({}, {.entry = &entry,
			.declaration = &expanded,
			.fullDeclaration = &full,
			.brokenAttributes = 1,
			.vAttributeValues = {five.ToView(), {}},
			.vReturnTargets = {{}, {&producer, 0}}});
		CompilationContext context = unit.Context(command);
		const LocalLocation y = context.AllocateLocal(attributeInt, CompilationContext::LIFETIME_NONE, false);
		unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{attributeInt, y}, 0);

		const std::uint32_t mark = unit.Mark();
		const AttributeState state = context.GetAttributeState(0);
		ASSERT_TRUE(state.hasLocation);
		EXPECT_FALSE(state.storedAsRef);
		const LocalLocation local = state.location.GetLocal();
		EXPECT_EQ(unit.Code(mark),
			(AttributeLines{"PushIntConst 5", "StoreWord " + local.Format(), "LoadWord " + y.Format(), "StoreWord " + (local + 4).Format()}));
		EXPECT_TRUE(unit.state.GetRootFrame().IsInitialized(local));
	}

	TEST(CompilationContextAttributeTest, WhetherAReturnIsStoredAsReference)
	{
		vl::test::registerInstructionTestTypes();
		const core::TypeId wide(core::VariableType::Struct, vl::test::wideType());
		struct Case
		{
			const char* what;
			AttributeStorageType storage;
			bool intrinsic;
			core::TypeId type;
			std::uint32_t keptByValue;
			std::uint8_t usage;
			std::uint32_t brokenReturns;
			bool finalizer;
			bool expected;
		};
		const Case cases[] = {
			{"stored by value", AttributeStorageType::Value, false, attributeInt, 0, 1, 0, false, false},
			{"a call's return", AttributeStorageType::Reference, false, attributeInt, 0, 1, 0, false, true},
			{"kept by value", AttributeStorageType::Reference, false, attributeInt, 1, 1, 0, false, false},
			{"intrinsic small value", AttributeStorageType::Reference, true, attributeInt, 0, 1, 0, false, false},
			{"intrinsic small value used by reference", AttributeStorageType::Reference, true, attributeInt, 0, 2, 0, false, true},
			{"intrinsic broken return", AttributeStorageType::Reference, true, attributeInt, 0, 1, 1, false, true},
			{"intrinsic wide struct", AttributeStorageType::Reference, true, wide, 0, 1, 0, false, true},
			{"finalizer argument of a wide struct", AttributeStorageType::Value, false, wide, 0, 1, 0, true, true},
			{"finalizer argument of a small value", AttributeStorageType::Value, false, attributeInt, 0, 1, 0, true, false},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			ContextUnit unit(c.finalizer);
			StorageQueryEntry entry;
			entry.returnStorage[0] = c.storage;
			const RuntimeDeclaration returns({}, {queryReturn(c.type)}, 1);
			RuntimeCommand& command = unit.Add({.isIntrinsic = c.intrinsic}, {.entry = &entry, .declaration = &returns, .brokenReturns = c.brokenReturns});
			unit.Record(command).keptByValue = c.keptByValue;
			unit.Record(command).returnUsage.SetState(0, c.usage);
			unit.compileRecord.vArguments.PushBack({CommandSlotKey{&command, 0}, LocalLocation::MakeOutOfFrame(-24)});
			EXPECT_EQ(unit.Context(command).IsReturnStoredAsRef(0), c.expected);
		}
		ContextUnit unit;
		StorageQueryEntry entry;
		RuntimeCommand& command = unit.Add({}, {.entry = &entry});
		EXPECT_THROW(unit.Context(command).IsReturnStoredAsRef(32), std::out_of_range);
	}
}
