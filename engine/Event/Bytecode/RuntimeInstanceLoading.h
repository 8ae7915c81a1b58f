#pragma once
// The routines a linked script class loads itself with: its own variables
// into its variable stack, the records of static triggers, trigger entries
// and callables, the maps of entry frames keyed by call address or by
// instruction, the tables inherited from a base class, the base-class test
// and its delegates in name order. The linked class owns what they build.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableStack.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace vl::file
{
	class InFileStream;
}

namespace vl::core
{
	class VariableStack;
}

namespace vl::event
{
	class BaseInstruction;
	class BytecodeDeserializeStream;
	class MethodCallAddress;
	class RuntimeInstanceVariable;

	// One value of the class's own variable stack.
	struct RuntimeVariableRecord
	{
		core::TypeId typeId;
		core::StackVariableData data;
	};
	using RuntimeVariableRecords = sys::Vector<RuntimeVariableRecord, std::uint8_t>;

	// A static trigger's variable, registered with the symbol registry while
	// the record lives; the list holding records never moves them while they
	// are registered.
	struct StaticTriggerRecord
	{
		StaticTriggerRecord(std::uint8_t trigger, const StaticSectionID& section, std::uint32_t offset, std::u16string name) noexcept
			: trigger(trigger), variable(section, offset, std::move(name))
		{
		}
		StaticTriggerRecord(StaticTriggerRecord&& other) noexcept
			: trigger(other.trigger), variable(other.variable.GetSection(), other.variable.GetOffset(), std::u16string(other.variable.GetName()))
		{
		}

		std::uint8_t trigger;
		StaticVariableOffset variable;
	};
	using StaticTriggerRecords = sys::Vector<StaticTriggerRecord, std::uint8_t>;

	// An entry frame and the optional second frame carried with it.
	struct EntryFramePair
	{
		IntermediateEntryFrame frame;
		sys::Pointer<IntermediateEntryFrame> second;
	};

	struct TriggerEntryRecord
	{
		std::uint8_t trigger;
		EntryFramePair frames;
	};
	using TriggerEntryRecords = sys::Vector<TriggerEntryRecord, std::uint8_t>;

	// A constructor, destructor or cleanup of the class: its address and its code.
	struct RuntimeInstanceCallable
	{
		explicit RuntimeInstanceCallable(BytecodeDeserializeStream& stream);

		CallableAddress address;
		IntermediateEntryFrame frame;
	};

	// Maps keep the first value inserted under a key.
	using EntryFrameMap = std::unordered_map<const MethodCallAddress*, EntryFramePair>;
	using HandlerFrameMap = std::unordered_map<const BaseInstruction*, IntermediateEntryFrame>;
	using NamedVariableMap = std::unordered_map<sys::WStringView, RuntimeInstanceVariable*>;

	// Reading

	// Empties the records, then reads a count and per variable its typed value
	// (added to the stack at its slot) and its slot: size in the low byte,
	// padding in the next, offset in the high four bytes.
	void readOwnVariables(file::InFileStream& stream, RuntimeVariableRecords& records, core::VariableStack& stack);
	// Reads `count` records {trigger, name, offset} of the section and
	// registers each variable at once. The list first grows to hold them
	// all; records already in it are registered again where that moved them.
	void readStaticTriggerRecords(file::InFileStream& stream, StaticTriggerRecords& records, std::uint8_t count, const StaticSectionID& section);
	sys::Pointer<IntermediateEntryFrame> readSecondFrame(BytecodeDeserializeStream& stream);
	// A frame pair as block data holds it: the frame, a flag, the second frame when the flag is set.
	EntryFramePair readFramePair(BytecodeDeserializeStream& stream);
	// Moves the pair into a new last record and returns the record's frame.
	IntermediateEntryFrame& appendTriggerEntry(TriggerEntryRecords& records, std::uint8_t trigger, EntryFramePair&& frames);
	// The address from the stream and an empty frame, filled in later.
	sys::Pointer<RuntimeInstanceCallable> makeCallable(BytecodeDeserializeStream& stream);
	// For a method with entry frames: a count and per entry an index, a frame
	// pair, stored under the method's call address for the index (which
	// throws for an index without one). Nothing is read for other methods.
	EntryFrameMap readEntryFrameMap(BytecodeDeserializeStream& stream, bool hasEntryFrames,
									 sys::FunctionRef<const MethodCallAddress&(std::uint64_t index)> callAddress);
	// One frame read per distinct instruction, in list order.
	void fillHandlerFrameMap(HandlerFrameMap& map, sys::ArrayView<const BaseInstruction* const, std::uint32_t> instructions,
							 BytecodeDeserializeStream& stream);
	sys::Vector<std::uint16_t, std::uint32_t> read16BitArray(file::InFileStream& stream);

	// Inheritance from the base class

	// The source's entries behind the target's own (the target grows by the vector's rule).
	template <class T, sys::SizeType S>
	void appendAll(sys::Vector<T, S>& target, const sys::Vector<T, S>& source)
	{
		const S count = source.Size();
		T* gap = target.InsertGap(target.Size(), count);
		for (S i = 0; i < count; ++i)
			std::construct_at(gap + i, source[i]);
	}

	// Grows to exactly `count` when needed, fills new slots with `fill` and sets the count.
	template <class T, sys::SizeType S>
	void resizeWithFill(sys::Vector<T, S>& list, std::size_t count, const T& fill)
	{
		list.Reserve(count);
		list.Resize(count, fill);
	}

	template <class T, sys::SizeType S>
	void resizeWithZeros(sys::Vector<T*, S>& list, std::size_t count)
	{
		resizeWithFill(list, count, static_cast<T*>(nullptr));
	}

	// Queries

	// True when `a` is `b` or one of its bases.
	template <class Instance>
	bool isBaseOf(const Instance* a, const Instance* b) noexcept
	{
		if (a == b)
			return true;
		for (const Instance* base = b->GetBase(); base; base = base->GetBase())
			if (base == a)
				return true;
		return false;
	}

	// The first element whose trigger number is `trigger`, or null.
	template <class List, class Key>
	auto findByTrigger(List& list, std::uint8_t trigger, Key key) noexcept -> decltype(&*list.begin())
	{
		for (auto& element : list)
			if (key(element) == trigger)
				return &element;
		return nullptr;
	}

	// The map's {name, delegate} pairs, sorted by name: code units as
	// unsigned numbers, a prefix before the longer name.
	template <class Map>
	auto delegatesInNameOrder(const Map& delegates)
	{
		using Delegate = std::remove_reference_t<decltype(*delegates.begin()->second)>;
		sys::Vector<std::pair<sys::WStringView, const Delegate*>, std::uint32_t> sorted;
		sorted.Reserve(delegates.size());
		for (const auto& [name, delegate] : delegates)
			sorted.PushBack({sys::WStringView(name), &*delegate});
		std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
		return sorted;
	}
}
