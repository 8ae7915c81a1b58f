#pragma once
// Running array routines directly: an execution state with its own script
// stack, a frame, a current object and one static section, and two sample
// values of each base element type with their stack forms.

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/String.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibraryImpl.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vl::event::test
{
	template <class T>
	using ScriptArray = sys::Vector<T, std::uint32_t>;

	class ArrayRoutineState
	{
	public:
		static constexpr std::uint32_t FRAME_SIZE = 256;

		ArrayRoutineState() : m_stack(4096)
		{
			state.pStack = &m_stack;
			state.pFrame = m_frame.data() + FRAME_SIZE;
			state.pThis = m_object.data();
			m_sections[1] = reinterpret_cast<StaticSectionObject*>(m_section.data());
			state.ppStaticSections = m_sections.data();
		}

		Stack& GetStack() noexcept { return m_stack; }
		bool IsStackEmpty() const noexcept { return m_stack.IsEmpty(); }

		// The storage that each target form reaches with the same offset.
		char* Local(std::int32_t offset) noexcept { return state.pFrame - offset; }
		char* Object(std::uint32_t offset) noexcept { return m_object.data() + offset; }
		char* Section(std::uint32_t offset) noexcept { return m_section.data() + offset; }

		template <class T>
		void PushArray(ScriptArray<T>& array)
		{
			m_stack.Push(static_cast<void*>(&array));
		}

		ExecutionState state;

	private:
		Stack m_stack;
		alignas(16) std::array<char, FRAME_SIZE> m_frame{};
		alignas(16) std::array<char, 256> m_object{};
		alignas(16) std::array<char, 256> m_section{};
		std::array<StaticSectionObject*, 2> m_sections{};
	};

	// Two different values a and b of an element type and its argument form.
	template <class T>
	struct ArraySamples
	{
		static T A();
		static T B();
		static void Push(Stack& stack, const T& value) { stack.Push(value); }
	};

	template <>
	inline std::int32_t ArraySamples<std::int32_t>::A() { return 4; }
	template <>
	inline std::int32_t ArraySamples<std::int32_t>::B() { return -7; }
	template <>
	inline float ArraySamples<float>::A() { return 1.5f; }
	template <>
	inline float ArraySamples<float>::B() { return -0.25f; }
	template <>
	inline std::uint64_t ArraySamples<std::uint64_t>::A() { return 1ull << 40; }
	template <>
	inline std::uint64_t ArraySamples<std::uint64_t>::B() { return 7; }
	// Equal low halves: only the high halves tell them apart.
	template <>
	inline uint128_t ArraySamples<uint128_t>::A() { return {5, 1}; }
	template <>
	inline uint128_t ArraySamples<uint128_t>::B() { return {5, 2}; }
	inline std::array<int, 2> s_arrayObjectSamples;
	template <>
	inline void* ArraySamples<void*>::A() { return &s_arrayObjectSamples[0]; }
	template <>
	inline void* ArraySamples<void*>::B() { return &s_arrayObjectSamples[1]; }

	template <>
	struct ArraySamples<bool>
	{
		static bool A() { return true; }
		static bool B() { return false; }
		static void Push(Stack& stack, bool value) { stack.Push<std::uint32_t>(value ? 1u : 0u); }
	};

	template <>
	struct ArraySamples<std::uint8_t>
	{
		static std::uint8_t A() { return 1; }
		static std::uint8_t B() { return 0xFF; }
		static void Push(Stack& stack, std::uint8_t value) { stack.Push<std::uint32_t>(value); }
	};

	// One text fits inline, the other lives on the heap. The argument is the
	// address of a string that must outlive the call.
	template <>
	struct ArraySamples<core::String>
	{
		static core::String A() { return u"Alpha"; }
		static core::String B() { return u"a text too long for the inline buffer"; }
		static void Push(Stack& stack, const core::String& value) { stack.Push(&value); }
	};

	// The array library reads the value types' names, which the core package
	// registers first at start-up.
	inline void registerArrayBaseTypes()
	{
		using core::TypeId;
		using core::VariableType;
		core::BaseTypeRegistry::RegisterType(u"Bool", TypeId(VariableType::Bool));
		core::BaseTypeRegistry::RegisterType(u"Float", TypeId(VariableType::Float));
		core::BaseTypeRegistry::RegisterType(u"Int", TypeId(VariableType::Int));
		core::BaseTypeRegistry::RegisterType(u"String", TypeId(VariableType::String));
		core::BaseTypeRegistry::RegisterType(u"Byte", TypeId(VariableType::Byte));
		registerArrayIntrinsics();
	}

	template <class T>
	ScriptArray<T> makeScriptArray(const std::vector<T>& elements, std::uint32_t capacity)
	{
		ScriptArray<T> array;
		array.Reserve(capacity);
		for (const T& element : elements)
			array.PushBack(element);
		return array;
	}

	template <class T>
	std::vector<T> elementsOf(const ScriptArray<T>& array)
	{
		return std::vector<T>(array.begin(), array.end());
	}
}
