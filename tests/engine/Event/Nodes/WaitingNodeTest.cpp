// BlockUntil, BlockWhile, WaitForDestruction and InterpolateValue compiled
// and run as generated code on a waiting entry that is resumed once per tick:
// on which resume each goes on, what constant inputs leave out, and the
// values InterpolateValue delivers.

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"

#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		// The object whose destruction is waited for: its validity is its flag.
		struct WaitedProbe
		{
			bool valid = true;
		};

		bool isValidWaitedProbe(const void* object)
		{
			return static_cast<const WaitedProbe*>(object)->valid;
		}

		std::uint8_t waitedProbeType()
		{
			static const std::uint8_t type = []
			{
				core::ObjectRegistry::RegisterType<WaitedProbe>(u"WaitedProbe");
				const std::uint8_t index = core::ObjectHelper<WaitedProbe>::GetStaticType();
				ObjectBytecodeRegistry::Entry entry = ObjectBytecodeRegistry::GetEntry(index);
				entry.m_name = u"WaitedProbe";
				entry.m_isValidReference = &isValidWaitedProbe;
				ObjectBytecodeRegistry::Register(index, entry);
				return index;
			}();
			return type;
		}

		// A waiting node of the library on one input, then marker 1.
		struct WaitingUnit
		{
			// `producer` (may be empty) writes the input's value on every evaluation; else `constant`.
			WaitingUnit(const char16_t* name, core::TypeId type, const core::Variable& constant, CallbackEntry::Callback producer)
				: inputType(type), constantValue(constant), producerEntry(std::move(producer))
			{
				RuntimeCommand& next = flow.Marker(1);
				producerDeclaration = RuntimeDeclaration({}, {queryReturn(type)});
				nodeDeclaration = RuntimeDeclaration({queryAttribute(type)}, {}, 1, 1);
				RuntimeCommand::Links links{.entry = &flowEntry(name), .declaration = &nodeDeclaration, .wildcardType = type, .vFullAttributeValues = {{}},
					.vOutputTargets = {{&next, 0}}};
				RuntimeCommand* source = nullptr;
				if (producerEntry.compile)
				{
					source = &flow.unit.Add({}, {.entry = &producerEntry, .declaration = &producerDeclaration}, true);
					links.vAttributeValues = {{}};
					links.vReturnTargets = {{source, 0}};
				}
				else
				{
					links.vAttributeValues = links.vFullAttributeValues = {constantValue.ToView()};
					links.vReturnTargets = {{}};
				}
				flow.first = &flow.unit.Add({}, links);
				// The producer is evaluated wherever the node reads its input.
				sourceEvaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
				if (source)
					flow.unit.Record(*flow.first).mCommandStates[source].pRecord = &sourceEvaluation;
			}

			bool Waits() const { return std::any_of(flow.code.begin(), flow.code.end(), [](const std::string& line) { return line.starts_with("Yield"); }); }

			FlowNodeUnit flow;
			core::TypeId inputType;
			core::Variable constantValue;
			CallbackEntry producerEntry;
			RuntimeDeclaration producerDeclaration;
			RuntimeDeclaration nodeDeclaration;
			CommandEvaluationRecord sourceEvaluation;
		};

		// Reads the object's byte 4 as the condition.
		void readsWaitCondition(CompilationContext& context)
		{
			context.Generator().WriteLoadByte(JitTestObject::Self(4));
		}

		void setWaitCondition(WaitingObject& object, std::uint8_t value)
		{
			object.header[4] = static_cast<char>(value);
		}
	}

	TEST(WaitingNodeTest, BlockUntilAndBlockWhileGoOnOnTheFirstResumeTheirConditionAllows)
	{
		struct BlockCase
		{
			const char* name;
			const char16_t* node;
			// 0: run-time (byte 4, the first value at the start, the second from resume 2 on); 1: constant true; 2: constant false.
			int constant;
			std::uint8_t before, after;
			// Marker 1 after the start and after each resume (at most three).
			std::vector<std::uint32_t> traces;
			bool waits;
		};
		const BlockCase cases[] = {
			{"BlockUntil, run-time", u"BlockUntil", 0, 0, 1, {0, 0, 1}, true},
			{"BlockUntil, true at once", u"BlockUntil", 0, 1, 1, {1}, true},
			{"BlockWhile, run-time", u"BlockWhile", 0, 1, 0, {0, 0, 1}, true},
			{"BlockUntil, constant true", u"BlockUntil", 1, 0, 0, {1}, false},
			{"BlockUntil, constant false", u"BlockUntil", 2, 0, 0, {0, 0, 0, 0}, true},
			{"BlockWhile, constant false", u"BlockWhile", 2, 0, 0, {1}, false},
			{"BlockWhile, constant true", u"BlockWhile", 1, 0, 0, {0, 0, 0, 0}, true},
		};
		const core::TypeId boolType(core::VariableType::Bool);
		for (const BlockCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			WaitingUnit unit(row.node, boolType, row.constant == 0 ? core::Variable() : core::Variable::FromValue(row.constant == 1),
				row.constant == 0 ? CallbackEntry::Callback(&readsWaitCondition) : CallbackEntry::Callback());
			WaitingObject object;
			setWaitCondition(object, row.before);
			const std::vector<std::uint32_t> traces =
				unit.flow.RunTicks(object, 0.5f, 3, [&row](WaitingObject& waiting, int tick) { setWaitCondition(waiting, tick >= 2 ? row.after : row.before); });
			EXPECT_EQ(traces, row.traces) << ::testing::PrintToString(unit.flow.code);
			EXPECT_EQ(unit.Waits(), row.waits);
			// A wait for ever compiles nothing behind it.
			EXPECT_EQ(unit.flow.HasMarker(1), row.traces.back() == 1);
			if (object.frames.IsActive(0))
				object.frames.Interrupt(0);
		}
	}

	TEST(WaitingNodeTest, WaitForDestructionGoesOnOnTheFirstResumeAfterTheObjectBecameInvalid)
	{
		const core::TypeId probeType(core::VariableType::Object, waitedProbeType());
		WaitedProbe probe;
		WaitingUnit unit(u"WaitForDestruction", probeType, core::Variable(), [&probe](CompilationContext& context)
			{ context.Generator().WritePushDwordConst(reinterpret_cast<std::uint64_t>(&probe)); });
		WaitingObject object;
		const std::vector<std::uint32_t> traces = unit.flow.RunTicks(object, 0.5f, 3, [&probe](WaitingObject&, int tick) { probe.valid = tick < 2; });
		EXPECT_EQ(traces, (std::vector<std::uint32_t>{0, 0, 1})) << ::testing::PrintToString(unit.flow.code);

		// A constant null reference is gone already: no wait is compiled.
		const void* const none = nullptr;
		WaitingUnit gone(u"WaitForDestruction", probeType, core::Variable(core::ConstVariableView(&none, probeType)), {});
		WaitingObject other;
		EXPECT_EQ(gone.flow.RunTicks(other, 0.5f, 3), std::vector<std::uint32_t>{1});
		EXPECT_FALSE(gone.Waits());
	}

	TEST(WaitingNodeTest, WaitForDestructionTakesObjectReferencesOnly)
	{
		const RegistryEntry& entry = flowEntry(u"WaitForDestruction");
		const std::uint8_t probe = waitedProbeType();
		EXPECT_TRUE(entry.CheckValidWildcardType(core::TypeId(core::VariableType::Object, probe)));
		EXPECT_TRUE(entry.CheckValidWildcardType(core::TypeId(core::VariableType::Object, probe, true)));
		EXPECT_FALSE(entry.CheckValidWildcardType(core::TypeId(core::VariableType::Int)));
		EXPECT_FALSE(entry.CheckValidWildcardType(core::TypeId(core::VariableType::String)));
	}

	namespace
	{
		std::vector<float>& interpolatedValues()
		{
			static std::vector<float> values;
			return values;
		}

		void recordInterpolated(const ExecutionState& state)
		{
			interpolatedValues().push_back(state.pStack->Pop<float>());
		}

		// InterpolateValue from "from" to "to"; "tick" records the value (or marks 1 when the value is not read), "done" marks 2.
		struct InterpolateUnit
		{
			InterpolateUnit(float from, float to, std::optional<float> duration, bool readsValue)
				: fromValue(core::Variable::FromValue(from)), toValue(core::Variable::FromValue(to)), durationValue(core::Variable::FromValue(duration.value_or(0.0f)))
			{
				const core::TypeId floatType(core::VariableType::Float);
				declaration = RuntimeDeclaration({queryAttribute(floatType), queryAttribute(floatType), queryAttribute(floatType)}, {queryReturn(floatType)}, 1, 2);
				readsDeclaration = RuntimeDeclaration({queryAttribute(floatType)}, {}, 1, 1);
				durationDeclaration = RuntimeDeclaration({}, {queryReturn(floatType)});
				RuntimeCommand& done = flow.Marker(2);
				RuntimeCommand& tick = readsValue
					? flow.unit.Add({}, {.entry = &recordsValue, .declaration = &readsDeclaration, .vAttributeValues = {{}}, .vFullAttributeValues = {{}},
						  .vOutputTargets = {{}}})
					: flow.Marker(1);
				std::vector<core::ConstVariableView> values{fromValue.ToView(), toValue.ToView(), durationValue.ToView()};
				std::vector<RuntimeReturnTarget> sources{{}, {}, {}};
				RuntimeCommand* source = nullptr;
				if (!duration)
				{
					source = &flow.unit.Add({}, {.entry = &readsDuration, .declaration = &durationDeclaration}, true);
					values[2] = {};
					sources[2] = {source, 0};
				}
				node = &flow.unit.Add({}, {.entry = &flowEntry(u"InterpolateValue"), .declaration = &declaration, .vAttributeValues = values,
					.vFullAttributeValues = values, .vReturnTargets = sources, .vOutputTargets = {{&tick, 0}, {&done, 0}}});
				if (readsValue)
				{
					tick.SetLinks({.id = tick.GetID(), .entry = &recordsValue, .declaration = &readsDeclaration, .fullDeclaration = &readsDeclaration,
						.vAttributeValues = {{}}, .vFullAttributeValues = {{}}, .vReturnTargets = {{node, 0}}, .vOutputTargets = {{}}});
					flow.unit.Record(*node).returnUsage.SetState(0, SlotStateList::USED);
				}
				durationEvaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
				if (source)
					flow.unit.Record(*node).mCommandStates[source].pRecord = &durationEvaluation;
				flow.scope.vOutputs.Resize(2);
				flow.unit.Record(*node).pScopeData = &flow.scope;
				flow.first = node;
			}

			bool HasLineStarting(const char* start) const
			{
				return std::any_of(flow.code.begin(), flow.code.end(), [start](const std::string& line) { return line.starts_with(start); });
			}

			FlowNodeUnit flow;
			core::Variable fromValue, toValue, durationValue;
			RuntimeDeclaration declaration, readsDeclaration, durationDeclaration;
			CommandEvaluationRecord durationEvaluation;
			CallbackEntry recordsValue{[](CompilationContext& context)
				{
					context.AccessAttribute(0);
					appendWaitNative(context.Generator(), &recordInterpolated);
					context.CallOutputSlot(0);
				}};
			// A run-time duration: the object's word at byte 8.
			CallbackEntry readsDuration{[](CompilationContext& context) { context.Generator().WriteLoadWord(JitTestObject::Self(8)); }};
			RuntimeCommand* node = nullptr;
		};
	}

	TEST(WaitingNodeTest, InterpolateValueBlendsByTheTimeLeftUntilDone)
	{
		struct InterpolateCase
		{
			const char* name;
			std::optional<float> constantDuration;
			float runtimeDuration;
			bool readsValue;
			std::vector<float> values;
			std::vector<std::uint32_t> traces;
			bool timer;
		};
		// Ticks of 0.25 s: from 0 to 10 over 1 s leaves 0.75, 0.5, 0.25 and 0 s.
		const InterpolateCase cases[] = {
			{"constant duration", 1.0f, 0.0f, true, {7.5f, 5.0f, 2.5f, 0.0f}, {0, 0, 0, 2}, true},
			{"run-time duration", std::nullopt, 1.0f, true, {7.5f, 5.0f, 2.5f, 0.0f}, {0, 0, 0, 2}, true},
			{"value not read: no blend", 1.0f, 0.0f, false, {}, {1, 11, 111, 11112}, true},
			{"run-time duration 0: one tick with from", std::nullopt, 0.0f, true, {0.0f}, {2}, true},
			{"constant duration 0: done only", 0.0f, 0.0f, true, {}, {2}, false},
			{"constant duration -1: done only", -1.0f, 0.0f, true, {}, {2}, false},
		};
		for (const InterpolateCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			InterpolateUnit unit(0.0f, 10.0f, row.constantDuration, row.readsValue);
			WaitingObject object;
			std::memcpy(object.header + 8, &row.runtimeDuration, 4);
			interpolatedValues().clear();
			EXPECT_EQ(unit.flow.RunTicks(object, 0.25f, 5), row.traces) << ::testing::PrintToString(unit.flow.code);
			EXPECT_EQ(interpolatedValues(), row.values);
			EXPECT_FALSE(object.frames.IsActive(0));
			EXPECT_EQ(unit.HasLineStarting("RunTimer"), row.timer);
			EXPECT_EQ(unit.HasLineStarting("CallFunctor"), row.timer && row.readsValue);
		}
	}

	TEST(WaitingNodeTest, InterpolationWeightsToByTheFractionOfTimeLeft)
	{
		struct BlendCase
		{
			float from, to, duration, timer;
			float value;
		};
		const float nan = std::numeric_limits<float>::quiet_NaN();
		const BlendCase cases[] = {
			{0.0f, 10.0f, 1.0f, 0.25f, 2.5f},
			{0.0f, 10.0f, 1.0f, -0.5f, 0.0f},
			{4.0f, 8.0f, 2.0f, 2.0f, 8.0f},
			// No clamping above 1.
			{0.0f, 10.0f, 1.0f, 2.0f, 20.0f},
			{3.0f, 10.0f, 0.0f, 0.0f, 3.0f},
			{3.0f, 10.0f, 0.0f, -0.25f, 3.0f},
			{3.0f, 10.0f, nan, 0.5f, 3.0f},
			// Two negative numbers: the quotient is positive.
			{0.0f, 10.0f, -1.0f, -0.5f, 5.0f},
		};
		for (const BlendCase& row : cases)
		{
			SCOPED_TRACE(std::to_string(row.duration) + " / " + std::to_string(row.timer));
			EXPECT_EQ(calculateInterpolate(row.from, row.to, row.duration, row.timer), row.value);
		}
	}

	TEST(WaitingNodeTest, WaitingNodesAreRegisteredAsYieldingIntrinsics)
	{
		for (const char16_t* name : {u"BlockUntil", u"BlockWhile", u"WaitForDestruction", u"InterpolateValue"})
		{
			SCOPED_TRACE(sys::toUtf8(name));
			const RegistryEntry& entry = flowEntry(name);
			EXPECT_TRUE(entry.CanYield());
			EXPECT_EQ(entry.GetIntrinsicType(), IntrinsicType::Intrinsic);
		}
		EXPECT_FALSE(flowEntry(u"Return").CanYield());
		EXPECT_NE(SymbolRegistry::TryGetFunctor("CalculateInterpolate"), nullptr);

		const Declaration& interpolate = flowEntry(u"InterpolateValue").GetDeclaration();
		std::vector<std::string> pins;
		for (const OutputDeclaration& output : interpolate.GetOutput())
			pins.push_back(sys::toUtf8(output.GetName()));
		for (const AttributeDeclaration& attribute : interpolate.GetAttributes())
			pins.push_back(sys::toUtf8(attribute.GetName()));
		for (const ReturnDeclaration& value : interpolate.GetReturn())
			pins.push_back(sys::toUtf8(value.GetName()));
		EXPECT_EQ(pins, (std::vector<std::string>{"tick", "done", "from", "to", "duration", "value"}));
	}
}
