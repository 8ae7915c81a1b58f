// Script code as machine code against Lua 5.4, LuaJIT (interpreter and JIT)
// and plain C++, on three programs: fib(27) as a recursive function with its
// argument and result on the script stack, a 10,000,000-step Int loop
// (s = s + i, which wraps) and the sum of an Int array of 1,000,000 elements
// by an index loop with checked element loads. The script programs are
// written through the byte-code generator as the compiler writes them and
// started through the interpreter's entry operations. All three run also as
// graphs of nodes compiled by the unit compile driver: fib as a script
// method (In, Condition, two self calls, Out) with a caller graph, the loop
// and the array sum as library nodes (ForLoop, LocalVariable, AddAssignInt,
// GetArrayElement). Every run checks its result against the C++ one.
//
// Lua 5.4 and LuaJIT export the same API names, so each library is loaded
// privately (dlopen with its own symbol scope) and reached through the
// functions looked up in it.

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibrary.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/PrimitiveIntrinsics.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/FibGraphSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
	using namespace vl;
	using namespace vl::event;

	constexpr std::int32_t kFibArgument = 27;
	constexpr std::int32_t kLoopCount = 10'000'000;
	constexpr std::int32_t kArrayCount = 1'000'000;

	std::int32_t arrayElement(std::int32_t index)
	{
		return index * 7 % 1000;
	}

	// Plain C++ -----------------------------------------------------------

	[[gnu::noinline]] std::int32_t cppFib(std::int32_t n)
	{
		return n < 2 ? n : cppFib(n - 1) + cppFib(n - 2);
	}

	[[gnu::noinline]] std::int32_t cppLoop(std::int32_t n)
	{
		std::uint32_t s = 0;
		for (std::int32_t i = 0; i < n; ++i)
			s += static_cast<std::uint32_t>(i);
		return static_cast<std::int32_t>(s);
	}

	[[gnu::noinline]] std::int32_t cppArraySum(const std::vector<std::int32_t>& values)
	{
		std::uint32_t s = 0;
		for (std::size_t i = 0; i < values.size(); ++i)
			s += static_cast<std::uint32_t>(values[i]);
		return static_cast<std::int32_t>(s);
	}

	const std::vector<std::int32_t>& benchArray()
	{
		static const std::vector<std::int32_t> values = []
		{
			std::vector<std::int32_t> result(kArrayCount);
			for (std::int32_t i = 0; i < kArrayCount; ++i)
				result[i] = arrayElement(i);
			return result;
		}();
		return values;
	}

	std::int32_t expected(int program)
	{
		static const std::int32_t results[] = {cppFib(kFibArgument), cppLoop(kLoopCount), cppArraySum(benchArray())};
		return results[program];
	}

	// Script code ---------------------------------------------------------

	// The current object of every script run: the input, the result and the array.
	struct ScriptBenchObject
	{
		std::int32_t input = 0;
		std::int32_t result = 0;
		const void* array = nullptr;
	};

	// The array value the script reads: the vector record of the engine's arrays.
	struct ScriptBenchArray
	{
		const std::int32_t* data;
		std::uint32_t count;
		std::uint32_t capacity;
	};

	TargetLocation objectField(std::uint32_t offset)
	{
		return TargetLocation(ThisLocation{offset});
	}

	TargetLocation frameSlot(std::int32_t offset)
	{
		return TargetLocation(LocalLocation(offset, 0, LocalLocation::FIXED));
	}

	class ScriptBenchPrograms
	{
	public:
		ScriptBenchPrograms()
		{
			WriteFib();
			WriteLoop();
			WriteArraySum();
			m_program.Compile();
		}

		std::int32_t Run(int program, std::int32_t input)
		{
			ScriptBenchObject object;
			object.input = input;
			object.array = &m_array;
			g_interpreter.Start(m_program.Entry(*m_pEntries[program]), 0.0f, &object);
			return object.result;
		}

	private:
		// fib(n): the argument at frame base + 16, the result at frame base + 20.
		void WriteFib()
		{
			BytecodeGenerator fib, entry;
			const TargetLocation argument = frameSlot(-16), result = frameSlot(-20);
			sys::Pointer<Label> recurse = fib.AddFutureLabel(false);
			fib.WriteLoadWord(argument);
			fib.WritePushIntConst(2);
			fib.WriteLessWord();
			fib.WriteJumpIfNot(*recurse);
			fib.WriteLoadWord(argument);
			fib.WriteStoreWord(result);
			fib.WriteReturn();
			fib.PlaceLabel(std::move(recurse));
			for (const std::int32_t step : {1, 2})
			{
				fib.WriteAddSpace(4);
				fib.WriteLoadWord(argument);
				fib.WritePushIntConst(step);
				fib.WriteSubInt();
				fib.WriteCall(m_fib, CallType::Script);
				fib.WritePop(4);
			}
			fib.WriteAddInt();
			fib.WriteStoreWord(result);
			fib.WriteReturn();
			m_program.AddFunction(u"Fib", fib, m_fib, true);

			entry.WriteAddSpace(4);
			entry.WriteLoadWord(objectField(0));
			entry.WriteCall(m_fib, CallType::Script);
			entry.WritePop(4);
			entry.WriteStoreWord(objectField(4));
			entry.WriteReturn();
			m_pEntries[0] = &m_program.Add(u"FibEntry", entry);
		}

		// s = 0; i = 0; while (i < bound) { s = s + term(i); i++ } with s and i
		// as locals, as the compiler writes a counted loop; s goes to field 4.
		const IntermediateEntryFrame& AddSumLoop(const char16_t* name, void (*pushBound)(BytecodeGenerator&),
			void (*pushTerm)(BytecodeGenerator&, const TargetLocation& index))
		{
			BytecodeGenerator writer;
			const TargetLocation sum = frameSlot(4), index = frameSlot(8);
			writer.WriteAddSpace(8);
			writer.WritePushIntConst(0);
			writer.WriteStoreWord(sum);
			writer.WritePushIntConst(0);
			writer.WriteStoreWord(index);
			const Label& loop = writer.AddLabel(false);
			sys::Pointer<Label> done = writer.AddFutureLabel(false);
			writer.WriteLoadWord(index);
			pushBound(writer);
			writer.WriteLessWord();
			writer.WriteJumpIfNot(*done);
			writer.WriteLoadWord(sum);
			pushTerm(writer, index);
			writer.WriteAddInt();
			writer.WriteStoreWord(sum);
			writer.WriteIncrementLocalInt(LocalLocation(8, 0, LocalLocation::FIXED));
			writer.WriteJump(loop);
			writer.PlaceLabel(std::move(done));
			writer.WriteLoadWord(sum);
			writer.WriteStoreWord(objectField(4));
			writer.WritePop(8);
			writer.WriteReturn();
			return m_program.Add(name, writer);
		}

		// The bound is field 0; the term is the index itself.
		void WriteLoop()
		{
			m_pEntries[1] = &AddSumLoop(
				u"LoopEntry", [](BytecodeGenerator& writer) { writer.WriteLoadWord(objectField(0)); },
				[](BytecodeGenerator& writer, const TargetLocation& index) { writer.WriteLoadWord(index); });
		}

		// The bound is the size of the array at field 8; the term its element at the index.
		void WriteArraySum()
		{
			m_array = {benchArray().data(), static_cast<std::uint32_t>(benchArray().size()), static_cast<std::uint32_t>(benchArray().size())};
			m_pEntries[2] = &AddSumLoop(
				u"ArraySumEntry",
				[](BytecodeGenerator& writer)
				{
					writer.WriteLoadDword(objectField(8));
					writer.WriteLoadArraySize();
				},
				[](BytecodeGenerator& writer, const TargetLocation& index)
				{
					writer.WriteLoadDword(objectField(8));
					writer.WriteLoadWord(index);
					writer.WriteLoadArrayWord();
				});
		}

		vl::event::test::JitProgram m_program;
		CallableAddress m_fib{"Fib"};
		ScriptBenchArray m_array{};
		const IntermediateEntryFrame* m_pEntries[3] = {};
	};

	ScriptBenchPrograms& scriptPrograms()
	{
		static ScriptBenchPrograms programs;
		return programs;
	}


	// Script graphs ---------------------------------------------------------

	// The node types of the libraries the graphs use, registered once.
	const RegistryEntry& graphNodeType(const char16_t* name)
	{
		static const bool registered = []
		{
			core::BaseTypeRegistry::RegisterType(u"Bool", core::TypeId(core::VariableType::Bool));
			core::BaseTypeRegistry::RegisterType(u"Float", core::TypeId(core::VariableType::Float));
			core::BaseTypeRegistry::RegisterType(u"Int", core::TypeId(core::VariableType::Int));
			core::BaseTypeRegistry::RegisterType(u"String", core::TypeId(core::VariableType::String));
			core::BaseTypeRegistry::RegisterType(u"Byte", core::TypeId(core::VariableType::Byte));
			BytecodeTypeGenerator::Init();
			registerBaseIntrinsics();
			registerPrimitiveIntrinsics();
			registerArrayIntrinsics();
			return true;
		}();
		(void)registered;
		const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
		if (!entry)
			throw std::runtime_error("no node type " + sys::narrowString(name));
		return *entry;
	}

	// One unit of library nodes, its records prepared and its frame written by
	// the unit compile driver from the links alone.
	struct ScriptGraphUnit
	{
		const RuntimeDeclaration& Declare(std::vector<RuntimeAttributeDeclaration> attributes, std::vector<RuntimeReturnDeclaration> returns,
			std::uint8_t inputs, std::uint8_t outputs)
		{
			return declarations.emplace_back(std::move(attributes), std::move(returns), inputs, outputs);
		}

		core::ConstVariableView Constant(std::int32_t value) { return constants.emplace_back(core::Variable::FromValue(value)).ToView(); }

		const IntermediateEntryFrame& Compile(const RuntimeCommand& entry, const char16_t* name, vl::event::test::JitProgram& program)
		{
			unit.driver.Prepare(entry);
			return program.Adopt(unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, name, 0));
		}

		vl::event::test::ContextUnit unit;
		std::deque<RuntimeDeclaration> declarations;
		std::deque<core::Variable> constants;
	};

	const core::TypeId kGraphInt(core::VariableType::Int);

	// The loop and the array sum as graphs: the entry, a LocalVariable s = 0,
	// ForLoop over [0, last] whose body is AddAssignInt(s, term), and on
	// Completed a node keeping s in the object's result field.
	class ScriptGraphPrograms
	{
	public:
		ScriptGraphPrograms()
		{
			m_pEntries[1] = &SumGraph(m_loop, u"LoopGraph", kLoopCount - 1, false);
			m_pEntries[2] = &SumGraph(m_arraySum, u"ArraySumGraph", kArrayCount - 1, true);
			m_program.Compile();
			m_array = {benchArray().data(), static_cast<std::uint32_t>(benchArray().size()), static_cast<std::uint32_t>(benchArray().size())};
		}

		std::int32_t Run(int program)
		{
			ScriptBenchObject object;
			object.array = &m_array;
			g_interpreter.Start(m_program.Entry(*m_pEntries[program]), 0.0f, &object);
			return object.result;
		}

		// The driver's listing of a graph's frame.
		const std::vector<std::string>& Listing(int program) const { return program == 1 ? m_loopCode : m_arraySumCode; }
		bool Listed(int program) { return std::exchange(m_listed[program], true); }

	private:
		const IntermediateEntryFrame& SumGraph(ScriptGraphUnit& graph, const char16_t* name, std::int32_t last, bool overArray)
		{
			vl::event::test::ContextUnit& unit = graph.unit;
			const RuntimeDeclaration& local = graph.Declare({vl::event::test::queryAttribute(kGraphInt)}, {vl::event::test::queryReturn(kGraphInt)}, 1, 1);
			const RuntimeDeclaration& loop = graph.Declare({vl::event::test::queryAttribute(kGraphInt), vl::event::test::queryAttribute(kGraphInt)},
				{vl::event::test::queryReturn(kGraphInt)}, 1, 2);
			const RuntimeDeclaration& addAssign = graph.Declare({vl::event::test::queryAttribute(kGraphInt, true), vl::event::test::queryAttribute(kGraphInt)}, {}, 1, 1);
			const RuntimeDeclaration& keep = graph.Declare({vl::event::test::queryAttribute(kGraphInt)}, {}, 1, 0);

			RuntimeCommand& sum = unit.Add({.isWildcardReference = true}, {.entry = &graphNodeType(u"LocalVariable"), .declaration = &local,
				.wildcardType = kGraphInt, .vAttributeValues = {graph.Constant(0)}, .vFullAttributeValues = {graph.Constant(0)}, .vReturnTargets = {{}}});
			RuntimeCommand& forLoop = unit.Add({}, {.entry = &graphNodeType(u"ForLoop"), .data = &m_forward, .declaration = &loop,
				.vAttributeValues = {graph.Constant(0), graph.Constant(last)}, .vFullAttributeValues = {graph.Constant(0), graph.Constant(last)},
				.vReturnTargets = {{}, {}}});
			RuntimeReturnTarget term{&forLoop, 0};
			if (overArray)
			{
				// The object's array, then its element at the loop's index.
				const RuntimeDeclaration& array = graph.Declare({}, {vl::event::test::queryReturn(kGraphInt.AsArray(), core::NO_SUB_TYPE, true)}, 0, 0);
				RuntimeCommand& objectArray = unit.Add({}, {.entry = &m_objectArray, .declaration = &array}, true);
				const RuntimeDeclaration& element = graph.Declare({vl::event::test::queryAttribute(kGraphInt.AsArray(), true), vl::event::test::queryAttribute(kGraphInt)},
					{vl::event::test::queryReturn(kGraphInt)}, 0, 0);
				RuntimeCommand& getElement = unit.Add({}, {.entry = &graphNodeType(u"GetArrayElement"), .declaration = &element, .wildcardType = kGraphInt,
					.vAttributeValues = {{}, {}}, .vFullAttributeValues = {{}, {}}, .vReturnTargets = {{&objectArray, 0}, {&forLoop, 0}}}, true);
				term = {&getElement, 0};
			}
			RuntimeCommand& add = unit.Add({}, {.entry = &graphNodeType(u"AddAssignInt"), .declaration = &addAssign, .vAttributeValues = {{}, {}},
				.vFullAttributeValues = {{}, {}}, .vReturnTargets = {{&sum, 0}, term}, .vOutputTargets = {{}}});
			RuntimeCommand& kept = unit.Add({}, {.entry = &m_keepResult, .declaration = &keep, .vAttributeValues = {{}}, .vFullAttributeValues = {{}},
				.vReturnTargets = {{&sum, 0}}});
			forLoop.SetLinks({.id = forLoop.GetID(), .entry = &graphNodeType(u"ForLoop"), .data = &m_forward, .declaration = &loop, .fullDeclaration = &loop,
				.vAttributeValues = {graph.Constant(0), graph.Constant(last)}, .vFullAttributeValues = {graph.Constant(0), graph.Constant(last)},
				.vReturnTargets = {{}, {}}, .vOutputTargets = {{&add, 0}, {&kept, 0}}});
			sum.SetLinks({.id = sum.GetID(), .entry = &graphNodeType(u"LocalVariable"), .declaration = &local, .fullDeclaration = &local,
				.wildcardType = kGraphInt, .vAttributeValues = {graph.Constant(0)}, .vFullAttributeValues = {graph.Constant(0)}, .vReturnTargets = {{}},
				.vOutputTargets = {{&forLoop, 0}}});
			RuntimeCommand& start = unit.Add({}, {.entry = &m_start, .vOutputTargets = {{&sum, 0}}});
			const IntermediateEntryFrame& frame = graph.Compile(start, name, m_program);
			(overArray ? m_arraySumCode : m_loopCode) = vl::event::test::compactCode(frame.GetInstructions());
			return frame;
		}

		vl::event::test::CallbackEntry m_start{[](CompilationContext& context) { context.CallEntryOutput(); }};
		// The array of the object (field 8) by reference.
		vl::event::test::CallbackEntry m_objectArray{[](CompilationContext& context) { context.Generator().WriteLoadDword(objectField(8)); }};
		vl::event::test::CallbackEntry m_keepResult{[](CompilationContext& context)
			{
				CompilationCallContext call(context, context.BeginCall());
				call.AccessAttribute(0);
				call.Generator().WriteStoreWord(objectField(4));
				call.ReleaseLocals();
				call.ExitFrame();
			}};
		ForLoopData m_forward{};
		ScriptGraphUnit m_loop, m_arraySum;
		std::vector<std::string> m_loopCode, m_arraySumCode;
		vl::event::test::JitProgram m_program;
		ScriptBenchArray m_array{};
		const IntermediateEntryFrame* m_pEntries[3] = {};
		bool m_listed[3] = {};
	};

	ScriptGraphPrograms& graphPrograms()
	{
		static ScriptGraphPrograms programs;
		return programs;
	}

	// Fib as a script class's method graph and its caller graph; the caller
	// reads the input from the object's field 0 and stores the result in field 4.
	vl::event::test::FibGraphWorld& fibGraph()
	{
		graphNodeType(u"Condition");
		static vl::event::test::FibGraphWorld world;
		return world;
	}

	std::int32_t runFibGraph(std::int32_t input)
	{
		ScriptBenchObject object;
		object.input = input;
		g_interpreter.Start(fibGraph().Entry(), 0.0f, &object);
		return object.result;
	}

	// Lua 5.4 and LuaJIT ----------------------------------------------------

	struct lua_State;

	constexpr const char* kLuaPrograms = R"(
		local function fib(n)
			if n < 2 then return n end
			return fib(n - 1) + fib(n - 2)
		end
		function fibentry(n) return fib(n) end
		function loop(n)
			local s = 0
			for i = 0, n - 1 do s = s + i end
			return s
		end
		function fill(n)
			data = {}
			for i = 1, n do data[i] = (i - 1) * 7 % 1000 end
		end
		function arraysum()
			local t = data
			local s = 0
			for i = 1, #t do s = s + t[i] end
			return s
		end
	)";

	// One Lua library, loaded into its own symbol scope.
	class LuaRuntime
	{
	public:
		enum class Kind
		{
			Lua54,
			LuaJitInterpreter,
			LuaJit,
		};

		explicit LuaRuntime(Kind kind)
		{
			const char* path = kind == Kind::Lua54 ? VL_LUA54_LIBRARY : VL_LUAJIT_LIBRARY;
			m_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
			if (!m_handle)
				throw std::runtime_error(std::string("cannot load ") + path);
			Find(m_newState, "luaL_newstate");
			Find(m_openLibs, "luaL_openlibs");
			Find(m_loadString, "luaL_loadstring");
			Find(m_pushInteger, "lua_pushinteger");
			Find(m_setTop, "lua_settop");
			Find(m_toString, "lua_tolstring");
			Find(m_close, "lua_close");
			if (kind == Kind::Lua54)
			{
				Find(m_pcallK, "lua_pcallk");
				Find(m_getGlobal, "lua_getglobal");
				Find(m_toNumberX, "lua_tonumberx");
			}
			else
			{
				Find(m_pcall, "lua_pcall");
				Find(m_getField, "lua_getfield");
				Find(m_toNumber, "lua_tonumber");
				Find(m_setMode, "luaJIT_setmode");
			}
			m_state = m_newState();
			m_openLibs(m_state);
			// The whole engine: its interpreter only, or with the trace compiler.
			if (m_setMode)
				m_setMode(m_state, 0, kind == Kind::LuaJit ? 0x0100 : 0x0000);
			if (m_loadString(m_state, kLuaPrograms) != 0)
				Fail();
			Call(0, 0);
			GetGlobal("fill");
			m_pushInteger(m_state, kArrayCount);
			Call(1, 0);
		}
		~LuaRuntime()
		{
			m_close(m_state);
			dlclose(m_handle);
		}
		LuaRuntime(const LuaRuntime&) = delete;
		LuaRuntime& operator=(const LuaRuntime&) = delete;

		// The function's result as the 32-bit Int the script computes (Lua's integers and numbers do not wrap at 32 bits).
		std::int32_t Run(const char* function, const std::int32_t* argument)
		{
			GetGlobal(function);
			if (argument)
				m_pushInteger(m_state, *argument);
			Call(argument ? 1 : 0, 1);
			const double value = m_toNumberX ? m_toNumberX(m_state, -1, nullptr) : m_toNumber(m_state, -1);
			m_setTop(m_state, 0);
			return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
		}

	private:
		template <class Function>
		void Find(Function& function, const char* name)
		{
			void* symbol = dlsym(m_handle, name);
			if (!symbol)
				throw std::runtime_error(std::string("missing ") + name);
			std::memcpy(&function, &symbol, sizeof(function));
		}
		void GetGlobal(const char* name)
		{
			constexpr int globalsIndex = -10002;
			if (m_getGlobal)
				m_getGlobal(m_state, name);
			else
				m_getField(m_state, globalsIndex, name);
		}
		void Call(int arguments, int results)
		{
			const int status = m_pcallK ? m_pcallK(m_state, arguments, results, 0, 0, nullptr) : m_pcall(m_state, arguments, results, 0);
			if (status != 0)
				Fail();
		}
		[[noreturn]] void Fail()
		{
			const char* text = m_toString(m_state, -1, nullptr);
			throw std::runtime_error(text ? text : "Lua error");
		}

		void* m_handle = nullptr;
		lua_State* m_state = nullptr;
		lua_State* (*m_newState)() = nullptr;
		void (*m_openLibs)(lua_State*) = nullptr;
		int (*m_loadString)(lua_State*, const char*) = nullptr;
		void (*m_pushInteger)(lua_State*, long long) = nullptr;
		void (*m_setTop)(lua_State*, int) = nullptr;
		const char* (*m_toString)(lua_State*, int, std::size_t*) = nullptr;
		void (*m_close)(lua_State*) = nullptr;
		int (*m_pcallK)(lua_State*, int, int, int, std::intptr_t, void*) = nullptr;
		int (*m_getGlobal)(lua_State*, const char*) = nullptr;
		double (*m_toNumberX)(lua_State*, int, int*) = nullptr;
		int (*m_pcall)(lua_State*, int, int, int) = nullptr;
		void (*m_getField)(lua_State*, int, const char*) = nullptr;
		double (*m_toNumber)(lua_State*, int) = nullptr;
		int (*m_setMode)(lua_State*, int, int) = nullptr;
	};

	LuaRuntime& luaRuntime(LuaRuntime::Kind kind)
	{
		static std::unique_ptr<LuaRuntime> runtimes[3];
		auto& runtime = runtimes[static_cast<int>(kind)];
		if (!runtime)
			runtime = std::make_unique<LuaRuntime>(kind);
		return *runtime;
	}

	// Benchmarks ------------------------------------------------------------

	constexpr const char* kLuaFunctions[] = {"fibentry", "loop", "arraysum"};
	constexpr std::int32_t kInputs[] = {kFibArgument, kLoopCount, 0};

	// The input through a volatile read: the optimizer cannot see its value.
	std::int32_t hiddenInput(int program)
	{
		static volatile std::int32_t inputs[] = {kFibArgument, kLoopCount, 0};
		return inputs[program];
	}

	void checkResult(benchmark::State& state, int program, std::int32_t result)
	{
		if (result != expected(program))
			state.SkipWithError(("wrong result " + std::to_string(result) + ", expected " + std::to_string(expected(program))).c_str());
	}

	void scriptBench(benchmark::State& state, int program)
	{
		ScriptBenchPrograms& programs = scriptPrograms();
		std::int32_t result = 0;
		for (auto _ : state)
		{
			result = programs.Run(program, hiddenInput(program));
			benchmark::DoNotOptimize(result);
		}
		checkResult(state, program, result);
	}

	void graphBench(benchmark::State& state, int program)
	{
		std::int32_t result = 0;
		if (program == 0)
		{
			for (auto _ : state)
			{
				result = runFibGraph(hiddenInput(program));
				benchmark::DoNotOptimize(result);
			}
			checkResult(state, program, result);
			return;
		}
		ScriptGraphPrograms& programs = graphPrograms();
		// The compiled graph's frame, for reading what it adds.
		if (std::getenv("VL_GRAPH_LISTING") && !programs.Listed(program))
			for (const std::string& line : programs.Listing(program))
				std::fprintf(stderr, "%s\n", line.c_str());
		for (auto _ : state)
		{
			result = programs.Run(program);
			benchmark::DoNotOptimize(result);
		}
		checkResult(state, program, result);
	}

	void luaBench(benchmark::State& state, int program, LuaRuntime::Kind kind)
	{
		LuaRuntime& runtime = luaRuntime(kind);
		std::int32_t result = 0;
		for (auto _ : state)
		{
			const std::int32_t input = kInputs[program];
			result = runtime.Run(kLuaFunctions[program], program == 2 ? nullptr : &input);
			benchmark::DoNotOptimize(result);
		}
		checkResult(state, program, result);
	}

	void cppBench(benchmark::State& state, int program)
	{
		const std::vector<std::int32_t>& values = benchArray();
		std::int32_t result = 0;
		for (auto _ : state)
		{
			const std::int32_t input = hiddenInput(program);
			benchmark::ClobberMemory();
			result = program == 0 ? cppFib(input) : program == 1 ? cppLoop(input) : cppArraySum(values);
			benchmark::DoNotOptimize(result);
		}
		checkResult(state, program, result);
	}

	double threadCpuSeconds()
	{
		timespec now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
		return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
	}

	// The graph's time over the generator-written program's, run back to
	// back on this thread's CPU clock: on a shared machine both runs of a
	// pair see about the same contention, so the ratio holds where the
	// separate rows drift. Reported as the median and quartiles of the pairs.
	void graphRatioBench(benchmark::State& state, int program)
	{
		ScriptBenchPrograms& programs = scriptPrograms();
		std::vector<double> ratios;
		std::int32_t result = 0;
		for (auto _ : state)
		{
			const double start = threadCpuSeconds();
			benchmark::DoNotOptimize(programs.Run(program, hiddenInput(program)));
			const double between = threadCpuSeconds();
			result = program == 0 ? runFibGraph(hiddenInput(program)) : graphPrograms().Run(program);
			benchmark::DoNotOptimize(result);
			ratios.push_back((threadCpuSeconds() - between) / (between - start));
		}
		checkResult(state, program, result);
		if (ratios.empty())
			return;
		std::sort(ratios.begin(), ratios.end());
		state.counters["ratio"] = ratios[ratios.size() / 2];
		state.counters["ratio_q1"] = ratios[ratios.size() / 4];
		state.counters["ratio_q3"] = ratios[ratios.size() * 3 / 4];
	}

	void registerScriptSpeedBenchmarks()
	{
		const char* names[] = {"Fib27", "IntLoop10M", "ArraySum1M"};
		for (int program = 0; program < 3; ++program)
		{
			const std::string name = names[program];
			benchmark::RegisterBenchmark((name + "/Script").c_str(), [program](benchmark::State& s) { scriptBench(s, program); })
				->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark((name + "/Graph").c_str(), [program](benchmark::State& s) { graphBench(s, program); })
				->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark((name + "/GraphOverScript").c_str(), [program](benchmark::State& s) { graphRatioBench(s, program); })
				->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark((name + "/Lua54").c_str(), [program](benchmark::State& s) { luaBench(s, program, LuaRuntime::Kind::Lua54); })
				->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark((name + "/LuaJitInterpreter").c_str(),
										 [program](benchmark::State& s) { luaBench(s, program, LuaRuntime::Kind::LuaJitInterpreter); })
				->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark((name + "/LuaJit").c_str(), [program](benchmark::State& s) { luaBench(s, program, LuaRuntime::Kind::LuaJit); })
				->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark((name + "/Cpp").c_str(), [program](benchmark::State& s) { cppBench(s, program); })->Unit(benchmark::kMillisecond);
		}
	}

	const bool s_scriptSpeedRegistered = (registerScriptSpeedBenchmarks(), true);
}
