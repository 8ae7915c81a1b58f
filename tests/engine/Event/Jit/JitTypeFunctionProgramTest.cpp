// Programs whose comparisons and validity tests call a registered type's own
// function from machine code: struct and object equality and the object
// validity test.

#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;

		// An object kind whose validity is its own flag; the test counts the
		// calls and keeps the last object asked about.
		struct JitValidityProbe
		{
			bool valid = false;
		};

		int s_probeValidityCalls = 0;
		const void* s_lastProbeAskedAbout = nullptr;

		bool isValidProbe(const void* object)
		{
			++s_probeValidityCalls;
			s_lastProbeAskedAbout = object;
			return static_cast<const JitValidityProbe*>(object)->valid;
		}

		std::uint8_t validityProbeType()
		{
			static const std::uint8_t type = []
			{
				core::ObjectRegistry::RegisterType<JitValidityProbe>(u"JitValidityProbe");
				const std::uint8_t index = core::ObjectHelper<JitValidityProbe>::GetStaticType();
				ObjectBytecodeRegistry::Entry entry = ObjectBytecodeRegistry::GetEntry(index);
				entry.m_name = u"JitValidityProbe";
				entry.m_isValidReference = &isValidProbe;
				ObjectBytecodeRegistry::Register(index, entry);
				return index;
			}();
			return type;
		}

		// Pushes `left`, writes `compare` (which pushes any other operand) and
		// returns the word it left.
		std::uint32_t runTypeFunctionProgram(const void* left, const std::function<void(BytecodeGenerator&)>& compare)
		{
			std::array<std::uint32_t, 4> object{0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB};
			BytecodeGenerator writer;
			writer.WritePushDwordConst(reinterpret_cast<std::uint64_t>(left));
			compare(writer);
			writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
			writer.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"TypeFunctionProgram", writer);
			program.Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.0f, object.data()));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			return object[0];
		}
	}

	TEST(JitTypeFunctionProgram, EqualityAndValidityCallTheTypesFunction)
	{
		vl::test::registerInstructionTestTypes();
		const std::uint8_t pair = vl::test::pairType();
		const std::uint8_t thing = vl::test::thingType();
		const std::uint8_t probe = validityProbeType();

		// Distinct addresses of equal content: only the type's function finds them equal.
		const vl::test::Pair8 first{3, -4}, same{3, -4}, other{3, 5};
		vl::test::Thing a, b;
		JitValidityProbe valid{true}, invalid{false};

		struct TypeFunctionCase
		{
			const char* name;
			const void* left;
			std::function<void(BytecodeGenerator&)> compare;
			std::uint32_t expected;
		};
		const auto pushRight = [](const void* right, auto write)
		{
			return [right, write](BytecodeGenerator& w)
			{
				w.WritePushDwordConst(reinterpret_cast<std::uint64_t>(right));
				write(w);
			};
		};
		const std::vector<TypeFunctionCase> cases = {
			{"EqualsStruct of equal values", &first, pushRight(&same, [pair](auto& w) { w.WriteEqualsStruct(pair); }), 1},
			{"EqualsStruct of unequal values", &first, pushRight(&other, [pair](auto& w) { w.WriteEqualsStruct(pair); }), 0},
			{"NotEqualsStruct of equal values", &first, pushRight(&same, [pair](auto& w) { w.WriteNotEqualsStruct(pair); }), 0},
			{"NotEqualsStruct of unequal values", &other, pushRight(&first, [pair](auto& w) { w.WriteNotEqualsStruct(pair); }), 1},
			{"EqualsObject of one object", &a, pushRight(&a, [thing](auto& w) { w.WriteEqualsObject(thing); }), 1},
			{"EqualsObject of two objects", &a, pushRight(&b, [thing](auto& w) { w.WriteEqualsObject(thing); }), 0},
			{"EqualsObject of an object and null", &a, pushRight(nullptr, [thing](auto& w) { w.WriteEqualsObject(thing); }), 0},
			{"NotEqualsObject of one object", &b, pushRight(&b, [thing](auto& w) { w.WriteNotEqualsObject(thing); }), 0},
			{"NotEqualsObject of two objects", &a, pushRight(&b, [thing](auto& w) { w.WriteNotEqualsObject(thing); }), 1},
			{"IsObjectValid of a valid object", &valid, [probe](auto& w) { w.WriteIsObjectValid(probe); }, 1},
			{"IsObjectValid of an invalid object", &invalid, [probe](auto& w) { w.WriteIsObjectValid(probe); }, 0},
			{"IsObjectInvalid of a valid object", &valid, [probe](auto& w) { w.WriteIsObjectInvalid(probe); }, 0},
			{"IsObjectInvalid of an invalid object", &invalid, [probe](auto& w) { w.WriteIsObjectInvalid(probe); }, 1},
		};
		for (const TypeFunctionCase& c : cases)
		{
			SCOPED_TRACE(c.name);
			EXPECT_EQ(runTypeFunctionProgram(c.left, c.compare), c.expected);
		}

		// The validity function got the object itself; null never reaches it.
		s_probeValidityCalls = 0;
		EXPECT_EQ(runTypeFunctionProgram(&invalid, [probe](auto& w) { w.WriteIsObjectValid(probe); }), 0u);
		EXPECT_EQ(s_probeValidityCalls, 1);
		EXPECT_EQ(s_lastProbeAskedAbout, &invalid);
		EXPECT_EQ(runTypeFunctionProgram(nullptr, [probe](auto& w) { w.WriteIsObjectValid(probe); }), 0u);
		EXPECT_EQ(runTypeFunctionProgram(nullptr, [probe](auto& w) { w.WriteIsObjectInvalid(probe); }), 1u);
		EXPECT_EQ(s_probeValidityCalls, 1);
	}
}
