// Cast nodes compiled through the call contexts: the code of each node
// shape, casts settled while compiling, a cast compiled by the unit driver and
// run as generated code, and the constant evaluations of the three nodes.

#include "CompilationContextTestSupport.h"

#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/TypeCasts.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		// Engine objects of the custom casts: each knows its class path (the target is {2, 1, 2}).
		struct CastCompileProbe
		{
			const std::uint8_t* chain;
		};
		const std::uint8_t* castCompileChain(const void* value) { return static_cast<const CastCompileProbe*>(value)->chain; }
		const std::uint8_t g_castCompileDerived[] = {3, 1, 2, 5};
		const std::uint8_t g_castCompileSibling[] = {2, 1, 3};

		std::vector<void*> g_castCompileRetained;
		void castCompileRetain(void* object) { g_castCompileRetained.push_back(object); }

		using CastLines = std::vector<std::string>;

		class CastCompilationTest : public ::testing::Test
		{
		protected:
			static void SetUpTestSuite()
			{
				vl::test::registerInstructionTestTypes();
				impl::initCasts();
				s_pCustom = impl::initCustomCasts(u"CastCompileProbe", &castCompileChain);
				static TypeInfoData target(TypeInfoData::ClassPath{2, 1, 2}, u"CastCompileTarget");
				if (!SymbolRegistry::TryGetTypeInfo(target.GetName()))
					SymbolRegistry::RegisterTypeInfo(target);
				s_pTarget = &target;
			}
			static void TearDownTestSuite() { s_pCustom = {}; }

			// The thing type counts its reference increments and needs no destruction in locals.
			void SetUp() override
			{
				g_castCompileRetained.clear();
				previous = ObjectBytecodeRegistry::GetEntry(vl::test::thingType());
				ObjectBytecodeRegistry::Entry counted = previous;
				counted.m_retain = &castCompileRetain;
				counted.m_refCountable = 0;
				ObjectBytecodeRegistry::Register(vl::test::thingType(), counted);
			}
			void TearDown() override { ObjectBytecodeRegistry::Register(vl::test::thingType(), previous); }

			static core::SpecificType Target() { return core::SpecificType(vl::test::thingType()); }

			static inline sys::Pointer<impl::CustomCastFunctions> s_pCustom;
			static inline const TypeInfoData* s_pTarget = nullptr;
			ObjectBytecodeRegistry::Entry previous;
		};

		// The cast node with its input read from the object's word pair at 16
		// (or a constant), its outputs marking the object's first word with 1
		// (cast) or 2 (failed), and in sequence mode a keeper storing the cast
		// value at 8 afterwards.
		struct CastNodeUnit
		{
			using Compile = std::function<void(CompilationCallContext&)>;

			CastNodeUnit(Compile compile, bool keepValue, std::optional<core::Variable> constant = std::nullopt, bool branches = true)
				: constantValue(std::move(constant)), castNode([compile](CompilationContext& context) {
					  CompilationCallContext call(context, context.BeginCall());
					  compile(call);
				  })
			{
				const core::TypeId object(core::VariableType::Object, vl::test::thingType());
				RuntimeAttributeDeclaration input = queryAttribute(object);
				input.canBeNull = 1;
				castDeclaration = RuntimeDeclaration({input}, {queryReturn(object)}, 1, 3);
				inputDeclaration = RuntimeDeclaration({}, {queryReturn(object)});
				keepDeclaration = RuntimeDeclaration({input}, {}, 1);
				RuntimeCommand& onTrue = unit.Add({}, {.entry = &marker(1)});
				RuntimeCommand& onFalse = unit.Add({}, {.entry = &marker(2)});
				RuntimeCommand::Links links{.entry = &castNode, .declaration = &castDeclaration, .vFullAttributeValues = {{}}};
				if (constantValue)
					links.vAttributeValues = links.vFullAttributeValues = {constantValue->ToView()};
				else
				{
					RuntimeCommand& source = unit.Add({}, {.entry = &inputNode, .declaration = &inputDeclaration}, true);
					links.vReturnTargets = {{&source, 0}};
				}
				links.vOutputTargets = {branches ? RuntimeInputTarget{&onTrue, 0} : RuntimeInputTarget{}, branches ? RuntimeInputTarget{&onFalse, 0} : RuntimeInputTarget{}, {}};
				cast = &unit.Add({}, links);
				if (keepValue)
				{
					RuntimeCommand& keeper = unit.Add({}, {.entry = &keepNode,
						.declaration = &keepDeclaration,
						.vFullAttributeValues = {{}},
						.vReturnTargets = {{cast, 0}}});
					links.vOutputTargets[2] = {&keeper, 0};
					links.fullDeclaration = &castDeclaration;
					links.id = cast->GetID();
					cast->SetLinks(std::move(links));
				}
				start = &unit.Add({}, {.entry = &startNode, .vOutputTargets = {{cast, 0}}});
				unit.driver.Prepare(*start);
			}

			CallbackEntry& marker(std::int32_t value)
			{
				CallbackEntry& entry = markers.emplace_back([value](CompilationContext& context) {
					context.Generator().WritePushIntConst(value);
					context.Generator().WriteStoreWord(TargetLocation(ThisLocation{0}));
				});
				return entry;
			}

			// The code of the cast node alone (after the input's code when `withInput`).
			CastLines CastCode()
			{
				const std::uint32_t mark = unit.Mark();
				unit.Context(*start).CompileCommand(*cast);
				return unit.Code(mark);
			}

			std::optional<core::Variable> constantValue;
			ContextUnit unit;
			std::deque<CallbackEntry> markers;
			CallbackEntry startNode{[](CompilationContext& context) { context.CallOutputSlot(0); }};
			CallbackEntry inputNode{[](CompilationContext& context) { context.Generator().WriteLoadDword(TargetLocation(ThisLocation{16})); }};
			CallbackEntry keepNode{[](CompilationContext& context) {
				CallRecord call = context.BeginCall();
				CompilationContext body(context, call);
				body.AccessAttribute(0);
				body.Generator().WriteStoreDword(TargetLocation(ThisLocation{8}));
				body.ReleaseLocalList(call.vReleaseList, true);
			}};
			CallbackEntry castNode;
			RuntimeDeclaration castDeclaration, inputDeclaration, keepDeclaration;
			RuntimeCommand* cast = nullptr;
			RuntimeCommand* start = nullptr;
		};
	}

	TEST_F(CastCompilationTest, CastNodeShapes)
	{
		const impl::CustomCastFunctions* custom = s_pCustom.Get();
		const TypeInfoData& type = *s_pTarget;
		struct Case
		{
			const char* name;
			CastNodeUnit::Compile compile;
			bool keep;
			CastLines code;
		};
		const Case cases[] = {
			{"checked, built-in, value used", [&](CompilationCallContext& call) { impl::compileCast(call, false, true, Target(), type, u"", nullptr); }, true, {"LoadDword (%exc)+16", "CallFunctor CastInfo, .CFUNCTOR0", "JumpIfNot .L0", "PushIntConst 1", "StoreWord (%exc)+0", "Jump .L1", ".L0:", "PushIntConst 2", "StoreWord (%exc)+0", ".L1:", "LoadDword %rbp-8", "StoreDword (%exc)+8", "CData:", ".CFUNCTOR0:", ".Location %rbp-8", ".TypeInfo CastCompileTarget", ".ObjectType InstrThing"}},
			{"checked, built-in, value unused", [&](CompilationCallContext& call) { impl::compileCast(call, false, true, Target(), type, u"", nullptr); }, false, {"LoadDword (%exc)+16", "TypeCheck [TypeInfo_CastCompileTarget]", "JumpIfNot .L0", "PushIntConst 1", "StoreWord (%exc)+0", "Jump .L1", ".L0:", "PushIntConst 2", "StoreWord (%exc)+0", ".L1:"}},
			{"checked, custom, value used", [&](CompilationCallContext& call) { impl::compileCast(call, false, true, Target(), type, u"", custom); }, true, {"LoadDword (%exc)+16", "CallFunctor CastInfo_CastCompileProbe, .CFUNCTOR0", "JumpIfNot .L0", "PushIntConst 1", "StoreWord (%exc)+0", "Jump .L1", ".L0:", "PushIntConst 2", "StoreWord (%exc)+0", ".L1:", "LoadDword %rbp-8", "StoreDword (%exc)+8", "CData:", ".CFUNCTOR0:", ".Location %rbp-8", ".TypeInfo CastCompileTarget", ".ObjectType InstrThing"}},
			{"checked, custom, value unused", [&](CompilationCallContext& call) { impl::compileCast(call, false, true, Target(), type, u"", custom); }, false, {"LoadDword (%exc)+16", "CallFunctor InstanceInstanceOf_CastCompileProbe[TypeInfo_CastCompileTarget][Inline2]", "JumpIfNot .L0", "PushIntConst 1", "StoreWord (%exc)+0", "Jump .L1", ".L0:", "PushIntConst 2", "StoreWord (%exc)+0", ".L1:"}},
			{"forced, built-in, value used", [&](CompilationCallContext& call) { impl::compileCast(call, true, false, Target(), type, u"", nullptr); }, true, {"LoadDword (%exc)+16", "TypeCastOwner [Throw][TypeInfo_CastCompileTarget]", "StoreDword %rbp-8", "PushIntConst 1", "StoreWord (%exc)+0"}},
			{"forced, custom, value unused", [&](CompilationCallContext& call) { impl::compileCast(call, true, false, Target(), type, u"", custom); }, false, {"LoadDword (%exc)+16", "CallFunctor TypeCastForced_CastCompileProbe[TypeInfo_CastCompileTarget][Inline2]", "Pop 8", "PushIntConst 1", "StoreWord (%exc)+0"}},
			{"dummy, built-in, value used", [&](CompilationCallContext& call) { impl::compileCastDummy(call, false, true, Target(), false); }, true, {"LoadDword (%exc)+16", "CallFunctor CastDummy, .CFUNCTOR0", "JumpIfNot .L0", "PushIntConst 1", "StoreWord (%exc)+0", "Jump .L1", ".L0:", "PushIntConst 2", "StoreWord (%exc)+0", ".L1:", "LoadDword %rbp-8", "StoreDword (%exc)+8", "CData:", ".CFUNCTOR0:", ".Location %rbp-8", ".ObjectType InstrThing"}},
			{"dummy, custom, value used", [&](CompilationCallContext& call) { impl::compileCastDummy(call, false, true, Target(), true); }, true, {"LoadDword (%exc)+16", "Dup 8", "StoreDword %rbp-8", "IsObjectValid (RAW)", "JumpIfNot .L0", "PushIntConst 1", "StoreWord (%exc)+0", "Jump .L1", ".L0:", "PushIntConst 2", "StoreWord (%exc)+0", ".L1:", "LoadDword %rbp-8", "StoreDword (%exc)+8"}},
			{"dummy, built-in, value unused", [&](CompilationCallContext& call) { impl::compileCastDummy(call, false, true, Target(), false); }, false, {"LoadDword (%exc)+16", "IsObjectValid (RAW)", "JumpIfNot .L0", "PushIntConst 1", "StoreWord (%exc)+0", "Jump .L1", ".L0:", "PushIntConst 2", "StoreWord (%exc)+0", ".L1:"}},
			{"dummy forced, built-in, value used", [&](CompilationCallContext& call) { impl::compileCastDummy(call, true, false, Target(), false); }, true, {"LoadDword (%exc)+16", "CheckNullRef 0", "LoadDword (%rsp)+40", "StoreDword %rbp-8", "PushIntConst 1", "StoreWord (%exc)+0"}},
			{"dummy forced, custom, value unused", [&](CompilationCallContext& call) { impl::compileCastDummy(call, true, false, Target(), true); }, false, {"LoadDword (%exc)+16", "CheckNullRef 0", "Pop 8", "PushIntConst 1", "StoreWord (%exc)+0"}},
		};
		for (const Case& test : cases)
		{
			CastNodeUnit node(test.compile, test.keep);
			EXPECT_EQ(node.CastCode(), test.code) << test.name;
		}

		// Neither outcome connected: the used value is still stored (the flag dropped) before the output after the cast.
		CastNodeUnit unbranched(cases[0].compile, true, std::nullopt, false);
		EXPECT_EQ(unbranched.CastCode(), (CastLines{"LoadDword (%exc)+16", "CallFunctor CastInfo, .CFUNCTOR0", "Pop 4", "LoadDword %rbp-8",
											 "StoreDword (%exc)+8", "CData:", ".CFUNCTOR0:", ".Location %rbp-8", ".TypeInfo CastCompileTarget",
											 ".ObjectType InstrThing"}));
	}
}

namespace vl::event::test
{
	TEST_F(CastCompilationTest, ConstantInputsSettleTheCastWhileCompiling)
	{
		CastCompileProbe probe{g_castCompileDerived};
		const core::Variable null = core::Variable::FromObject(core::Object(nullptr, Target()));
		const core::Variable known = core::Variable::FromObject(core::Object(&probe, Target()));
		const auto cast = [](CompilationCallContext& call) { impl::compileCast(call, false, true, Target(), *s_pTarget, u"", s_pCustom.Get()); };
		struct Case
		{
			const char* name;
			const core::Variable* constant;
			bool indirect;
			CastLines code;
		};
		const Case cases[] = {
			{"null fails: null is handed on, only the failure output", &null, false,
				{"PushObjectConst 0x0000000000000000(RAW)", "StoreDword %rbp-8", "PushIntConst 2", "StoreWord (%exc)+0", "LoadDword %rbp-8", "StoreDword (%exc)+8"}},
			{"a known object of a direct type succeeds as it is", &known, false,
				{"PushObjectConst", "StoreDword %rbp-8", "PushIntConst 1", "StoreWord (%exc)+0", "LoadDword %rbp-8", "StoreDword (%exc)+8"}},
			{"an object of an indirect type is checked at run time", &known, true, {}},
		};
		for (const Case& test : cases)
		{
			ObjectBytecodeRegistry::Entry entry = ObjectBytecodeRegistry::GetEntry(vl::test::thingType());
			entry.m_indirectType = test.indirect ? 1 : 0;
			ObjectBytecodeRegistry::Register(vl::test::thingType(), entry);
			CastNodeUnit node(cast, true, *test.constant);
			CastLines code = node.CastCode();
			if (test.indirect)
			{
				ASSERT_GE(code.size(), 2u);
				EXPECT_EQ(code[1], "CallFunctor CastInfo_CastCompileProbe, .CFUNCTOR0") << test.name;
				continue;
			}
			// The constant's own text names its address; only its kind matters here.
			if (!code.empty() && code[0].rfind("PushObjectConst", 0) == 0 && test.constant == &known)
				code[0] = "PushObjectConst";
			EXPECT_EQ(code, test.code) << test.name;
		}
	}

	TEST_F(CastCompilationTest, PureCastsWriteTheCheapestFormForTheUsedReturns)
	{
		const impl::CustomCastFunctions* custom = s_pCustom.Get();
		const TypeInfoData& type = *s_pTarget;
		using Write = std::function<void(IntrinsicConstContext&)>;
		struct Case
		{
			const char* name;
			std::vector<std::uint8_t> used;
			Write write;
			CastLines code;
		};
		const auto cast = [&](bool forced, bool withCustom) {
			return [=, target = &type](IntrinsicConstContext& context) { impl::compileConstCast(context, forced, *target, withCustom ? custom : nullptr); };
		};
		const auto dummy = [&](bool forced, bool withCustom) {
			return [=](IntrinsicConstContext& context) { impl::compileConstCastDummy(context, forced, withCustom); };
		};
		const std::string input = "LoadDword (%exc)+16";
		const Case cases[] = {
			{"only the flag, built-in", {1}, cast(false, false), {input, "TypeCheck [TypeInfo_CastCompileTarget]"}},
			{"only the flag, custom", {1}, cast(false, true), {input, "CallFunctor InstanceInstanceOf_CastCompileProbe[TypeInfo_CastCompileTarget][Inline2]"}},
			{"only the value, built-in", {0}, cast(false, false), {input, "TypeCastOwner [TypeInfo_CastCompileTarget]"}},
			{"only the value, custom", {0}, cast(false, true), {input, "CallFunctor ConstCast_CastCompileProbe[TypeInfo_CastCompileTarget][Inline2]"}},
			{"value first, built-in", {0, 1}, cast(false, false), {input, "CallFunctor ConstCastInfo[TypeInfo_CastCompileTarget][Inline]"}},
			{"flag first, built-in", {1, 0}, cast(false, false), {input, "CallFunctor ConstCastInfoInverse[TypeInfo_CastCompileTarget][Inline]"}},
			{"value first, custom", {0, 1}, cast(false, true), {input, "CallFunctor ConstCastInfo_CastCompileProbe[TypeInfo_CastCompileTarget][Inline2]"}},
			{"flag first, custom", {1, 0}, cast(false, true), {input, "CallFunctor ConstCastInfoInverse_CastCompileProbe[TypeInfo_CastCompileTarget][Inline2]"}},
			{"forced, built-in", {0}, cast(true, false), {input, "TypeCastOwner [Throw][TypeInfo_CastCompileTarget]"}},
			{"forced, custom", {0}, cast(true, true), {input, "CallFunctor TypeCastForced_CastCompileProbe[TypeInfo_CastCompileTarget][Inline2]"}},
			{"dummy, only the flag", {1}, dummy(false, false), {input, "IsObjectValid (RAW)"}},
			{"dummy, only the value: nothing beyond the input", {0}, dummy(false, true), {input}},
			{"dummy, value first, built-in", {0, 1}, dummy(false, false), {input, "CallNative ConstCastDummy"}},
			{"dummy, value first, custom", {0, 1}, dummy(false, true), {input, "Dup 8", "IsObjectValid (RAW)"}},
			{"dummy, flag first, built-in", {1, 0}, dummy(false, false), {input, "CallNative ConstCastDummy_Reverse"}},
			{"dummy, flag first, custom", {1, 0}, dummy(false, true), {input, "CallNative ConstCastDummyCustom_Reverse"}},
			{"dummy forced, built-in", {0}, dummy(true, false), {input, "CheckNullRef 0", "LoadDword (%rsp)+40"}},
			{"dummy forced, custom", {0}, dummy(true, true), {input, "CheckNullRef 0"}},
			{"instance test, built-in", {0}, [&](IntrinsicConstContext& context) { impl::compileIsInstanceOf(context, type, nullptr); },
				{input, "TypeCheck [TypeInfo_CastCompileTarget]"}},
			{"instance test, custom", {0}, [&](IntrinsicConstContext& context) { impl::compileIsInstanceOf(context, type, custom); },
				{input, "CallFunctor InstanceInstanceOf_CastCompileProbe[TypeInfo_CastCompileTarget][Inline2]"}},
			{"instance test, dummy", {0}, [](IntrinsicConstContext& context) { impl::writeIsInstanceOfDummyResult(context); }, {input, "IsObjectValid (RAW)"}},
		};
		for (const Case& test : cases)
		{
			CastNodeUnit node([](CompilationCallContext&) {}, false);
			CommandCompilationRecord& record = node.unit.Record(*node.cast);
			for (const std::uint8_t slot : test.used)
				record.returnUsage.SetState(slot, SlotStateList::USED);
			const std::uint32_t mark = node.unit.Mark();
			CompilationContext context = node.unit.Context(*node.cast);
			CompilationCallContext call(context, context.BeginCall());
			IntrinsicConstContext intrinsic(call);
			test.write(intrinsic);
			EXPECT_EQ(node.unit.Code(mark), test.code) << test.name;
		}
	}

	TEST_F(CastCompilationTest, CheckedCustomCastRunsAsGeneratedCode)
	{
		const std::uint8_t thing = vl::test::thingType();
		CastCompileProbe derived{g_castCompileDerived}, sibling{g_castCompileSibling};
		struct Case
		{
			const char* name;
			CastCompileProbe* value;
			std::uint32_t marker;
			bool kept;
		};
		const Case cases[] = {
			{"derived: cast", &derived, 1, true},
			{"sibling: failed", &sibling, 2, false},
			{"null: failed", nullptr, 2, false},
		};
		CastNodeUnit node([&](CompilationCallContext& call) { impl::compileCast(call, false, true, core::SpecificType(thing), *s_pTarget, u"", s_pCustom.Get()); },
			true);
		JitProgram program;
		const IntermediateEntryFrame& frame =
			program.Adopt(node.unit.driver.CompileUnit(*node.start, node.unit.unitRecord, node.unit.generator, u"OnCast", 0));
		program.Compile();
		for (const Case& test : cases)
		{
			g_castCompileRetained.clear();
			JitTestObject object{};
			std::memcpy(object.data() + 16, &test.value, sizeof(void*));
			EXPECT_EQ(object.Start(program.Entry(frame)), "") << test.name;
			EXPECT_EQ(object.Word(0), test.marker) << test.name;
			void* stored = nullptr;
			std::memcpy(&stored, object.data() + 8, sizeof(void*));
			EXPECT_EQ(stored, test.kept ? test.value : nullptr) << test.name;
			EXPECT_EQ(g_castCompileRetained, test.kept ? std::vector<void*>{test.value} : std::vector<void*>{}) << test.name;
		}
	}

	namespace
	{
		// What the cast evaluations ask of a constant-evaluation context.
		struct CastEvaluationProbe
		{
			explicit CastEvaluationProbe(const CompilationContext& compiling) : context(compiling) {}

			std::optional<core::ConstVariableView> QueryAttributeValue(std::uint8_t slot, bool) const
			{
				EXPECT_EQ(slot, 0);
				return constant ? std::optional<core::ConstVariableView>(constant->ToView()) : std::nullopt;
			}
			const BaseCompilationContext& GetBaseContext() const { return context; }
			void ReportError(CompileError error, sys::WStringView text) { errors.push_back({error, std::u16string(text.Data(), text.Size())}); }
			void ReturnVariable(const core::Variable& value) { results.push_back(value); }
			void ReturnValues(std::vector<core::Variable>&& values) { results = std::move(values); }
			void ReturnBool(bool value) { results.push_back(core::Variable::FromValue(value)); }

			const CompilationContext& context;
			const core::Variable* constant = nullptr;
			std::vector<std::pair<CompileError, std::u16string>> errors;
			std::vector<core::Variable> results;
		};
	}

	TEST_F(CastCompilationTest, ConstantEvaluationOfTheCastNodes)
	{
		CastCompileProbe probe{g_castCompileDerived};
		const core::Variable null = core::Variable::FromObject(core::Object(nullptr, Target()));
		const core::Variable known = core::Variable::FromObject(core::Object(&probe, Target()));
		CastNodeUnit node([](CompilationCallContext&) {}, false);
		const CompilationContext compiling = node.unit.Context(*node.cast);
		const auto objectOf = [](const core::Variable& value) { return core::ConstVariableView(value).ToObject().GetObjectPtr(); };
		const auto flagOf = [](const core::Variable& value) { return *static_cast<const bool*>(value.GetDataPointer()); };

		// Not constant: nothing is decided.
		CastEvaluationProbe open(compiling);
		impl::evaluateConstexprCast(open, true, Target());
		impl::evaluateConstexprConstCast(open, false, Target());
		impl::evaluateConstexprIsInstanceOf(open, Target());
		EXPECT_TRUE(open.results.empty() && open.errors.empty());

		// A null constant: null, null and false, false; the forced forms are compile errors.
		CastEvaluationProbe onNull(compiling);
		onNull.constant = &null;
		impl::evaluateConstexprCast(onNull, false, Target());
		ASSERT_EQ(onNull.results.size(), 1u);
		EXPECT_EQ(objectOf(onNull.results[0]), nullptr);
		EXPECT_EQ(onNull.results[0].GetObjectType(), vl::test::thingType());
		onNull.results.clear();
		impl::evaluateConstexprConstCast(onNull, false, Target());
		ASSERT_EQ(onNull.results.size(), 2u);
		EXPECT_EQ(objectOf(onNull.results[0]), nullptr);
		EXPECT_FALSE(flagOf(onNull.results[1]));
		onNull.results.clear();
		impl::evaluateConstexprIsInstanceOf(onNull, Target());
		ASSERT_EQ(onNull.results.size(), 1u);
		EXPECT_FALSE(flagOf(onNull.results[0]));
		onNull.results.clear();
		impl::evaluateConstexprCast(onNull, true, Target());
		impl::evaluateConstexprConstCast(onNull, true, Target());
		EXPECT_TRUE(onNull.results.empty());
		EXPECT_EQ(onNull.errors, (std::vector<std::pair<CompileError, std::u16string>>{
									 {CompileError::ConstexprEvaluation, u"Forced cast of constexpr-object failed."},
									 {CompileError::ConstexprEvaluation, u"Forced const-cast of constexpr-object failed."}}));

		// A known object of a direct type that satisfies the target: itself, typed as the target.
		CastEvaluationProbe onKnown(compiling);
		onKnown.constant = &known;
		impl::evaluateConstexprConstCast(onKnown, true, Target());
		impl::evaluateConstexprConstCast(onKnown, false, Target());
		ASSERT_EQ(onKnown.results.size(), 2u);
		EXPECT_EQ(objectOf(onKnown.results[0]), &probe);
		EXPECT_TRUE(flagOf(onKnown.results[1]));
		EXPECT_TRUE(onKnown.errors.empty());

		// The same object of an indirect type is never decided.
		ObjectBytecodeRegistry::Entry entry = ObjectBytecodeRegistry::GetEntry(vl::test::thingType());
		entry.m_indirectType = 1;
		ObjectBytecodeRegistry::Register(vl::test::thingType(), entry);
		CastEvaluationProbe onIndirect(compiling);
		onIndirect.constant = &known;
		impl::evaluateConstexprCast(onIndirect, true, Target());
		impl::evaluateConstexprIsInstanceOf(onIndirect, Target());
		EXPECT_TRUE(onIndirect.results.empty() && onIndirect.errors.empty());

		EXPECT_EQ(impl::getObjectName(vl::test::thingType()), u"InstrThing");
		EXPECT_TRUE(impl::getObjectName(0xFE).IsEmpty());
	}
}

#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/StringConversion.h"

namespace vl::event::test
{
	// The built-in cast node on script objects, compiled by the unit driver and
	// run as generated code: a forced cast raises from the generated code when
	// the object's class is neither the target nor derived from it (the node's
	// output does not run); an absent object passes untested; a cast without
	// the forced flag takes its failure output instead, whatever the object.
	TEST_F(CastCompilationTest, ForcedCastOfAScriptObjectRaisesOnAnIncompatibleClass)
	{
		static const TypeInfoData baseInfo{TypeInfoData::ClassPath{1, 9}, u"CastScriptBase"};
		static const TypeInfoData derivedInfo{TypeInfoData::ClassPath{2, 9, 4}, u"CastScriptDerived"};
		void* baseTable[2] = {const_cast<std::uint8_t*>(baseInfo.GetClassPath().Data()), nullptr};
		void* derivedTable[2] = {const_cast<std::uint8_t*>(derivedInfo.GetClassPath().Data()), nullptr};
		RuntimeInstance baseClass, derivedClass;
		baseClass.m_strName = u"CastScriptBase";
		baseClass.m_ppVTable = &baseTable[1];
		derivedClass.m_strName = u"CastScriptDerived";
		derivedClass.m_ppVTable = &derivedTable[1];
		derivedClass.m_pBase = &baseClass;
		game::SceneContext scene;
		int ownerData = 0;
		const core::Object owner{&ownerData, core::TypeId()};
		const RuntimeInstanceObject::Pointer base = RuntimeInstanceObject::CreateObject(baseClass, owner, scene, CodeEntry());
		const RuntimeInstanceObject::Pointer derived = RuntimeInstanceObject::CreateObject(derivedClass, owner, scene, CodeEntry());
		const std::string incompatible = "TypeCastException: Object '" + sys::toUtf8(base->GetOwnerView().ToDisplayString()) +
			"' has an incompatible type (was: 'CastScriptBase').";

		struct Case
		{
			const char* name;
			bool forced;
			const RuntimeInstanceObject* value;
			std::uint32_t marker;
			bool raises;
		};
		const Case cases[] = {
			{"forced, derived: passes", true, derived.Get(), 1, false},
			{"forced, base: raises", true, base.Get(), 0, true},
			{"forced, absent: passes untested", true, nullptr, 1, false},
			{"checked, derived: cast", false, derived.Get(), 1, false},
			{"checked, base: failed, no error", false, base.Get(), 2, false},
			{"checked, absent: failed, no error", false, nullptr, 2, false},
		};
		for (const bool forced : {true, false})
		{
			CastNodeUnit node([forced](CompilationCallContext& call) { impl::compileCast(call, forced, false, Target(), derivedInfo, u"", nullptr); },
				false);
			JitProgram program;
			const IntermediateEntryFrame& frame =
				program.Adopt(node.unit.driver.CompileUnit(*node.start, node.unit.unitRecord, node.unit.generator, u"OnForcedCast", 0));
			program.Compile();
			for (const Case& test : cases)
			{
				if (test.forced != forced)
					continue;
				JitTestObject object{};
				std::memcpy(object.data() + 16, &test.value, sizeof(void*));
				const std::string error = object.Start(program.Entry(frame));
				if (test.raises)
					EXPECT_EQ(error.substr(0, incompatible.size()), incompatible) << test.name;
				else
					EXPECT_EQ(error, "") << test.name;
				EXPECT_EQ(object.Word(0), test.marker) << test.name;
			}
		}
	}
}
