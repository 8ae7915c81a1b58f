#pragma once
// Runs a bound node the way a compiled script runs it: a unit of three
// commands (a start, the node with constant attribute values, a command that
// keeps the node's first return in the script object) is compiled through
// the compilation context, JIT-compiled and started on an object whose
// context pointer is the given scene context. Every return is kept (return n
// at n * BindRunResultStride in the object's result bytes). A node that makes its script
// wait leaves the run suspended in the object's frames; Resume runs it on.
// Several such units can also go into one program and run on one object
// (AddTo), the way the nodes of a script class share their object. Also: the
// owner type whose object values name such objects (class calls on another
// object), and the unit of a delegate's get-values loop.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/ObjectAccessContext.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Runtime/DelegateEntry.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/YieldState.h"
#include "engine/Game/SceneContext.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::bind_test
{
	// The script object: the context pointer where scripts find it, the frames of waiting runs, the kept return,
	// words the test's own code writes, a delegate member.
	struct BindRunObject
	{
		char header[8] = {};
		const game::SceneContext* context = nullptr;
		YieldStateStorage frames{2};
		alignas(16) unsigned char result[128] = {};
		std::int32_t words[8] = {};
		DelegateSlot delegate;
	};
	inline constexpr std::uint32_t BindRunResult = offsetof(BindRunObject, result);
	inline constexpr std::uint32_t BindRunResultStride = 32;
	inline constexpr std::uint32_t BindRunWords = offsetof(BindRunObject, words);
	inline constexpr std::uint32_t BindRunDelegate = offsetof(BindRunObject, delegate);

	// The owner type of script classes whose nodes run on BindRunObjects: an
	// object value of it is the script object's address (the engine object is
	// the script object), its self object stands for the running object.
	struct BindRunOwner
	{
		std::uint16_t GetDynamicSubType() const { return 0; }
	};

	// Turns the pushed engine object into its script object: the same
	// address, refused with the script's null-reference error where asked.
	class BindRunOwnerAccessor final : public BaseInstanceObjectAccessor
	{
	public:
		BindRunOwnerAccessor() : BaseInstanceObjectAccessor(true) {}
		void GenerateAccess(const ObjectAccessContext& context, bool, bool throwIfNull) const override
		{
			if (throwIfNull)
				context.Generator().WriteCheckNullRef(0);
		}
	};

	// Registered (again after a registry reset) on every call.
	inline core::SpecificType bindRunOwnerType()
	{
		using Helper = core::ObjectHelper<BindRunOwner>;
		if (!Helper::IsRegistered())
		{
			Helper::Register();
			Helper::SetSelfObject(sys::Pointer<BindRunOwner>(new BindRunOwner()));
		}
		Registry::RegisterEventOwner(Helper::GetStaticType(), sys::makePointer<BindRunOwnerAccessor>());
		return core::SpecificType(Helper::GetStaticType());
	}

	// The object value a class-call node's instance pin takes: the running object (its self object), another object or null.
	inline core::Variable bindRunInstance(const void* object)
	{
		const void* address = object;
		return core::Variable(core::ConstVariableView(&address, core::TypeId(core::VariableType::Object, bindRunOwnerType().GetId())));
	}
	inline core::Variable bindRunSelf() { return bindRunInstance(core::ObjectHelper<BindRunOwner>::GetSelfObject()); }

	// Class-call nodes: attribute 0 is the object they work on; null-checked, a null object skips the call.
	inline const RuntimeCommand::Flags onInstance{.instanceAttribute = true};
	inline const RuntimeCommand::Flags onInstanceNullChecked{.checkNullCall = true, .instanceAttribute = true};

	// A const node that feeds a delegate pin through its delegate output 0: its
	// attribute values (a class call's object first) and its flags.
	struct DelegateProducer
	{
		DelegateProducer(const RegistryEntry* entry, std::vector<core::Variable> inputs = {}, RuntimeCommand::Flags flags = {})
			: entry(entry), inputs(std::move(inputs)), flags(flags)
		{
		}

		const RegistryEntry* entry;
		std::vector<core::Variable> inputs;
		RuntimeCommand::Flags flags;
	};

	class BoundRun
	{
	public:
		// `inputs` are the node's attribute values in declaration order (the class call's object first).
		// `data` is the node's command data (its options), none by default.
		// `handlers` feed the node's delegate pins in order: each is the address of a script function run on the object.
		// `producers` feed the pins after them: each a const node whose delegate output 0 is compiled where the pin reads it.
		BoundRun(const RegistryEntry& entry, std::vector<core::Variable> inputs, const game::SceneContext* context = nullptr,
			RuntimeCommand::Flags flags = {}, const BaseCommandData* data = nullptr, std::vector<const CallableAddress*> handlers = {},
			std::vector<DelegateProducer> producers = {})
			: m_inputs(std::move(inputs)), m_producers(producers.begin(), producers.end())
		{
			// The typed writers of strings and arrays (once per process).
			BytecodeTypeGenerator::Init();
			m_object.context = context;
			const Declaration& declaration = entry.GetDeclaration();
			const bool isConst = entry.GetTargetType() == TargetType::Const;
			std::vector<RuntimeAttributeDeclaration> attributes;
			for (const AttributeDeclaration& attribute : declaration.GetAttributes())
				attributes.push_back(test::queryAttribute(attribute.GetTypeId(), attribute.IsReference()));
			std::vector<RuntimeReturnDeclaration> returns;
			for (const ReturnDeclaration& returned : declaration.GetReturn())
				returns.push_back(test::queryReturn(returned.GetTypeId()));
			const bool keeps = !returns.empty();
			if (returns.size() * BindRunResultStride > sizeof(m_object.result))
				throw std::logic_error("too many returns to keep");
			for (const RuntimeReturnDeclaration& returned : returns)
				m_resultTypes.push_back(returned.type);
			m_nodeDeclaration = std::make_unique<RuntimeDeclaration>(attributes, returns, isConst ? 0 : 1, isConst ? 0 : 1);
			std::vector<RuntimeAttributeDeclaration> kept;
			for (const core::TypeId type : m_resultTypes)
			{
				kept.push_back(test::queryAttribute(type));
				// A null object result is kept as it is.
				kept.back().canBeNull = 1;
			}
			m_keepDeclaration = std::make_unique<RuntimeDeclaration>(kept, std::vector<RuntimeReturnDeclaration>{}, 1);

			std::vector<core::ConstVariableView> values;
			for (const core::Variable& input : m_inputs)
				values.push_back(input.ToView());
			// Each handler comes from a producer whose delegate output names it.
			std::vector<RuntimeDelegateOutTarget> delegates;
			for (const CallableAddress* handler : handlers)
			{
				const RuntimeCommand& producer = m_unit.Add({}, {.entry = &m_start});
				m_unit.unitRecord.mMethodAddresses[CommandSlotKey{&producer, 0}] = handler;
				delegates.push_back({&producer, 0});
			}
			std::vector<const RuntimeCommand*> constProducers;
			for (ProducerNode& producer : m_producers)
			{
				std::vector<RuntimeAttributeDeclaration> producerAttributes;
				for (const core::Variable& input : producer.inputs)
				{
					producer.values.push_back(input.ToView());
					producerAttributes.push_back(test::queryAttribute(input.GetTypeId()));
				}
				producer.declaration = std::make_unique<RuntimeDeclaration>(producerAttributes, std::vector<RuntimeReturnDeclaration>{}, 0, 0);
				const RuntimeCommand& made = m_unit.Add(producer.flags, {.entry = producer.entry, .declaration = producer.declaration.get(),
					.vAttributeValues = producer.values, .vFullAttributeValues = producer.values}, true);
				constProducers.push_back(&made);
				delegates.push_back({&made, 0});
			}
			RuntimeCommand& node = m_unit.Add(flags, {.entry = &entry, .data = data, .declaration = m_nodeDeclaration.get(), .vAttributeValues = values,
				.vFullAttributeValues = values, .vDelegateTargets = delegates}, isConst);
			m_pNode = &node;
			m_delegateEvaluation.vDelegateSlots.PushBack(0);
			for (const RuntimeCommand* producer : constProducers)
				m_unit.Record(node).mCommandStates[producer].pRecord = &m_delegateEvaluation;

			m_keep.compile = [resultTypes = m_resultTypes](CompilationContext& context)
			{
				CallRecord call = context.BeginCall();
				CompilationContext body(context, call);
				// All pushed first, in order, as a call's arguments are (a const node's pushed returns arrive so), then stored last first.
				for (std::uint8_t n = 0; n < resultTypes.size(); ++n)
					body.AccessAttribute(n);
				for (std::uint8_t n = static_cast<std::uint8_t>(resultTypes.size()); n-- > 0;)
					body.TypeGenerator(resultTypes[n]).WriteStoreValue(TargetLocation(ThisLocation{BindRunResult + n * BindRunResultStride}), true);
				body.ReleaseLocalList(call.vReleaseList, true);
				body.ExitFrame();
			};
			RuntimeCommand::Links keepLinks{.entry = &m_keep, .declaration = m_keepDeclaration.get()};
			for (std::uint8_t n = 0; n < m_resultTypes.size(); ++n)
			{
				keepLinks.vFullAttributeValues.push_back({});
				keepLinks.vReturnTargets.push_back({&node, n});
			}
			RuntimeCommand& keeper = m_unit.Add({}, std::move(keepLinks));
			for (std::uint8_t n = 0; n < m_resultTypes.size(); ++n)
			{
				if (isConst)
					m_evaluation.vReturnSlots.PushBack({n, SlotStateList::USED});
				else
					m_unit.Record(node).returnUsage.SetState(n, SlotStateList::USED);
			}
			if (keeps && isConst)
				m_unit.Record(keeper).mCommandStates[&node].pRecord = &m_evaluation;

			m_start.compile = [](CompilationContext& context) { context.CallEntryOutput(); };
			if (isConst)
			{
				RuntimeCommand& start = m_unit.Add({}, {.entry = &m_start, .vOutputTargets = {{&keeper, 0}}});
				m_pStart = &start;
			}
			else
			{
				node.SetLinks({.id = node.GetID(), .entry = &entry, .data = data, .declaration = m_nodeDeclaration.get(),
					.fullDeclaration = m_nodeDeclaration.get(), .vAttributeValues = values, .vFullAttributeValues = values,
					.vOutputTargets = {{&keeper, 0}}, .vDelegateTargets = delegates});
				RuntimeCommand& start = m_unit.Add({}, {.entry = &m_start, .vOutputTargets = {{&node, 0}}});
				m_pStart = &start;
			}
		}

		// The code of the unit as listing lines, the frame's own lines included.
		std::vector<std::string> Compile(bool waits = false, std::uint8_t slot = 0)
		{
			if (waits)
				m_unit.generator.WriteBeginYieldFrame(slot, 8);
			m_unit.CompileFrame(*m_pStart);
			return m_unit.Code();
		}

		// Compiles (unless done) into `program` as an entry frame of its own;
		// one that waits keeps its frame in the object's entry slot `slot`.
		IntermediateEntryFrame& AddTo(test::JitProgram& program, std::u16string name, bool waits = false, std::uint8_t slot = 0)
		{
			if (m_unit.generator.GetInstructions().Size() == 0)
				Compile(waits, slot);
			IntermediateEntryFrame& frame = program.Add(std::move(name), m_unit.generator);
			if (waits)
				frame.MarkUsedInYieldingContext();
			return frame;
		}

		// Compiles (unless done) and starts the unit; true when it waits.
		bool Start(float dt = 0.5f, bool waits = false)
		{
			if (m_unit.generator.GetInstructions().Size() == 0)
				Compile(waits);
			// Made only here: a JIT module that is never finished must not outlive segments finished after it.
			m_pProgram = std::make_unique<test::JitProgram>();
			IntermediateEntryFrame& frame = m_pProgram->Add(u"BoundRun", m_unit.generator);
			if (waits)
				frame.MarkUsedInYieldingContext();
			m_pProgram->Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			bool waiting = false;
			try
			{
				waiting = g_interpreter.Start(m_pProgram->Entry(frame), dt, &m_object);
			}
			catch (...)
			{
				// A run that ends in a script error without handler leaves its frame on the primary stack.
				g_interpreter.GetPrimaryStack().SetPosition(before);
				throw;
			}
			// A finished run leaves the script stack as it found it.
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			return waiting;
		}

		void Resume(float dt = 0.5f) { m_object.frames.Run(dt); }
		bool IsWaiting() const { return m_object.frames.IsActive(0); }

		// The kept first return (taken out of the object once, with the others).
		core::Variable TakeResult() { return m_resultTypes.empty() ? core::Variable() : TakeResults()[0]; }

		// Every kept return in order (taken out of the object once).
		std::vector<core::Variable> TakeResults()
		{
			std::vector<core::Variable> results;
			for (std::size_t n = 0; n < m_resultTypes.size(); ++n)
			{
				unsigned char* kept = m_object.result + n * BindRunResultStride;
				results.emplace_back(core::ConstVariableView(kept, m_resultTypes[n]));
				if (const auto destroy = BytecodeTypeGenerator::MakeGenericReturnDestructor(m_resultTypes[n]))
					destroy(kept);
			}
			std::memset(m_object.result, 0, sizeof(m_object.result));
			return results;
		}

		test::ContextUnit& Unit() noexcept { return m_unit; }
		// The command that keeps the return (its compile may be replaced before compiling).
		test::CallbackEntry& Keeper() noexcept { return m_keep; }
		// How the keeper reads a const node's returns (in targets when promoted).
		CommandEvaluationRecord& Evaluation() noexcept { return m_evaluation; }
		const RuntimeCommand& Node() const noexcept { return *m_pNode; }

	private:
		struct ProducerNode : DelegateProducer
		{
			ProducerNode(DelegateProducer producer) : DelegateProducer(std::move(producer)) {}

			std::vector<core::ConstVariableView> values;
			std::unique_ptr<RuntimeDeclaration> declaration;
		};

		std::vector<core::Variable> m_inputs;
		std::vector<ProducerNode> m_producers;
		test::ContextUnit m_unit;
		test::CallbackEntry m_start;
		test::CallbackEntry m_keep;
		std::unique_ptr<RuntimeDeclaration> m_nodeDeclaration;
		std::unique_ptr<RuntimeDeclaration> m_keepDeclaration;
		CommandEvaluationRecord m_evaluation;
		CommandEvaluationRecord m_delegateEvaluation;
		const RuntimeCommand* m_pStart = nullptr;
		const RuntimeCommand* m_pNode = nullptr;
		std::vector<core::TypeId> m_resultTypes;
		std::unique_ptr<test::JitProgram> m_pProgram;
		BindRunObject m_object;
	};

	// A get-values node: "foreach" counts the rounds in word 0 and keeps the round's delegate value in words 4 to 7;
	// "done" stores 1 in word 1. `instance` is the object pin's value (it must outlive the unit); none for a static delegate.
	struct ValuesUnit
	{
		ValuesUnit(const RegistryEntry& entry, const core::Variable* instance, bool withBody)
		{
			std::vector<RuntimeAttributeDeclaration> attributes;
			if (instance)
			{
				attributes.push_back(test::queryAttribute(instance->GetTypeId()));
				values.push_back(instance->ToView());
			}
			nodeDeclaration = RuntimeDeclaration(attributes, {}, 1, 2);
			roundDeclaration = RuntimeDeclaration({}, {}, 1, 0);
			round.compile = [](CompilationContext& context)
			{
				CallRecord call = context.BeginCall();
				CompilationContext body(context, call);
				BytecodeGenerator& generator = body.Generator();
				generator.WriteLoadWord(TargetLocation(ThisLocation{BindRunWords}));
				generator.WritePushIntConst(1);
				generator.WriteAddInt();
				generator.WriteStoreWord(TargetLocation(ThisLocation{BindRunWords}));
				body.AccessDelegate(0);
				generator.WriteStoreQword(TargetLocation(ThisLocation{BindRunWords + 16}));
				body.ReleaseLocalList(call.vReleaseList, true);
			};
			done.compile = [](CompilationContext& context)
			{
				CallRecord call = context.BeginCall();
				CompilationContext after(context, call);
				after.Generator().WritePushIntConst(1);
				after.Generator().WriteStoreWord(TargetLocation(ThisLocation{BindRunWords + 4}));
				after.ReleaseLocalList(call.vReleaseList, true);
				after.ExitFrame();
			};
			start.compile = [](CompilationContext& context) { context.CallEntryOutput(); };
			RuntimeCommand& node = unit.Add(instance ? onInstance : RuntimeCommand::Flags{},
				{.entry = &entry, .declaration = &nodeDeclaration, .vAttributeValues = values, .vFullAttributeValues = values});
			RuntimeCommand& finished = unit.Add({}, {.entry = &done, .declaration = &roundDeclaration});
			std::vector<RuntimeInputTarget> outputs{{}, {&finished, 0}};
			if (withBody)
			{
				RuntimeCommand& body = unit.Add({}, {.entry = &round, .declaration = &roundDeclaration, .vDelegateTargets = {{&node, 0}}});
				outputs[0] = {&body, 0};
				unit.Record(node).vUsedDelegates.PushBack(0);
			}
			node.SetLinks({.id = node.GetID(), .entry = &entry, .declaration = &nodeDeclaration, .fullDeclaration = &nodeDeclaration,
				.vAttributeValues = values, .vFullAttributeValues = values, .vOutputTargets = outputs});
			scope.vOutputs.Resize(2);
			unit.Record(node).pScopeData = &scope;
			pNode = &node;
			pStart = &unit.Add({}, {.entry = &start, .vOutputTargets = {{&node, 0}}});
		}

		test::ContextUnit unit;
		CommandScopeData scope;
		RuntimeDeclaration nodeDeclaration;
		RuntimeDeclaration roundDeclaration;
		test::CallbackEntry round, done, start;
		std::vector<core::ConstVariableView> values;
		RuntimeCommand* pNode = nullptr;
		const RuntimeCommand* pStart = nullptr;
	};

	// The script error a run ends in; empty when it ends without one. A run that ends in a script error without
	// handler leaves its frame on the primary stack, which is dropped here.
	template <class Run>
	std::string scriptErrorOf(Run&& run)
	{
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		try
		{
			run();
		}
		catch (const RuntimeException& error)
		{
			g_interpreter.GetPrimaryStack().SetPosition(before);
			return error.what();
		}
		return {};
	}

	// What a ValuesUnit's walk left in the object: its round count, its "done" mark and, after at least one round,
	// the last round's delegate value (code address and object).
	inline void expectValuesWalk(const BindRunObject& object, std::int32_t rounds, const void* lastEntry = nullptr,
		const void* lastObject = nullptr)
	{
		EXPECT_EQ(object.words[0], rounds);
		EXPECT_EQ(object.words[1], 1);
		if (rounds == 0)
			return;
		DelegateEntry last;
		std::memcpy(&last.pEntry, &object.words[4], 8);
		std::memcpy(&last.pObject, &object.words[6], 8);
		EXPECT_EQ(reinterpret_cast<const void*>(last.pEntry), lastEntry);
		EXPECT_EQ(last.pObject, lastObject);
	}

	// One run of the node: the kept first return (an empty variable for none).
	inline core::Variable runBound(const RegistryEntry& entry, std::vector<core::Variable> inputs, const game::SceneContext* context = nullptr,
		float dt = 0.5f)
	{
		BoundRun run(entry, std::move(inputs), context);
		run.Start(dt);
		return run.TakeResult();
	}
}
