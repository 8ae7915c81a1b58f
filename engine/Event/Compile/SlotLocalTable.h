#pragma once
// Records of one unit's compile that follow values from the command that
// makes them to the commands that read them: the locals that hold the
// values of return and delegate slots, keyed by (command, slot), handed from
// a scope's path to the enclosing path and on to the unit; the summary of a
// scope's paths (whether the command as a whole leaves the frame); and per
// call whether each attribute slot was used, and whether by reference.

#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Vector.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace vl::event
{
	class RuntimeCommand;

	struct CommandSlotKey
	{
		const RuntimeCommand* command = nullptr;
		std::uint8_t slot = 0;

		friend constexpr bool operator==(const CommandSlotKey&, const CommandSlotKey&) noexcept = default;
	};

	// The hash of a {command, slot} key (defined with the runtime commands).
	std::uint64_t hashCommandSlot(const RuntimeCommand* command, std::uint8_t slot) noexcept;
}

template <>
struct std::hash<vl::event::CommandSlotKey>
{
	std::size_t operator()(const vl::event::CommandSlotKey& key) const noexcept
	{
		return static_cast<std::size_t>(vl::event::hashCommandSlot(key.command, key.slot));
	}
};

namespace vl::event
{
	// The state of a compiled code path: low byte its kind, high byte its
	// flags (non-zero when the path can yield).
	class PathState
	{
	public:
		static constexpr std::uint8_t GOES_ON = 0;
		// The path broke out of a loop body.
		static constexpr std::uint8_t BROKE_OUT = 1;
		// Nothing after the path runs.
		static constexpr std::uint8_t LEFT_FRAME = 2;

		constexpr PathState() noexcept = default;
		constexpr PathState(std::uint16_t value) noexcept : m_value(value) {}
		constexpr PathState(std::uint8_t kind, std::uint8_t flags) noexcept : m_value(static_cast<std::uint16_t>(kind | (flags << 8))) {}

		constexpr std::uint16_t GetValue() const noexcept { return m_value; }
		constexpr std::uint8_t GetKind() const noexcept { return static_cast<std::uint8_t>(m_value & 0xFF); }
		constexpr std::uint8_t GetFlags() const noexcept { return static_cast<std::uint8_t>(m_value >> 8); }
		constexpr bool HasLeftFrame() const noexcept { return GetKind() == LEFT_FRAME; }
		constexpr bool CanYield() const noexcept { return GetFlags() != 0; }

		friend constexpr bool operator==(PathState, PathState) noexcept = default;

	private:
		std::uint16_t m_value = 0;
	};

	// A local together with its type.
	struct SlotLocal
	{
		LocalVariableType type;
		LocalLocation location;
	};

	// Where a pending value comes from: a return of another command, or
	// nothing (null command, both slots 0xFF).
	struct PendingInitSource
	{
		const RuntimeCommand* command = nullptr;
		std::uint8_t returnSlot = 0xFF;
		std::uint8_t secondSlot = 0xFF;
	};

	// A local that must receive a slot's value once the slot's local is known.
	struct PendingInit
	{
		LocalVariableType type;
		LocalLocation location;
		PendingInitSource source;
	};

	class SlotLocalTable
	{
	public:
		using HookEntry = std::variant<SlotLocal, PendingInit>;
		// Receives each resolved entry, whether the resolution is final, and the caller's argument.
		using Hook = sys::FunctionRef<void(const HookEntry& entry, bool final, std::uint8_t argument)>;
		using ReleaseList = sys::Vector<SlotLocal, std::uint64_t>;

		struct OwnValueLocal
		{
			LocalVariableType type;
			LocalLocation location;
			std::uint8_t flag = 0;
		};
		struct OwnQwordLocal
		{
			LocalLocation location;
			std::uint8_t flag = 0;
		};

		SlotLocalTable() = default;
		SlotLocalTable(const SlotLocalTable&) = delete;
		SlotLocalTable& operator=(const SlotLocalTable&) = delete;

		void SetHook(Hook hook) noexcept { m_hook = hook; }
		ReleaseList& GetReleaseList() noexcept { return m_vReleaseList; }
		const ReleaseList& GetReleaseList() const noexcept { return m_vReleaseList; }

		// Each map receives the entry only when it does not hold the key yet.
		void AddQwordSlotLocal(const CommandSlotKey& key, const SlotLocal& local, std::uint8_t flag);
		void AddValueSlotLocal(const CommandSlotKey& key, const SlotLocal& local, std::uint8_t flag);
		// The empty location when the key has no local at this level.
		LocalLocation FindQwordSlotLocal(const CommandSlotKey& key) const noexcept;
		LocalLocation FindValueSlotLocal(const CommandSlotKey& key) const noexcept;
		void AddPendingInit(const CommandSlotKey& key, const PendingInitSource& source, const LocalVariableType& type,
							const LocalLocation& location);

		// Hands the entries still to be handed on to the parent (which keeps
		// what it has for a key) and forgets them here.
		void MergeInto(SlotLocalTable& parent);

		// The key's own entry (and for values its pending inits) goes to the
		// hook as final and the key leaves the table; false when this table
		// made no entry for the key.
		bool ResolveQword(const CommandSlotKey& key, std::uint8_t argument);
		bool ResolveValue(const CommandSlotKey& key, std::uint8_t argument);
		// The same without removing anything, not final, argument 1.
		bool PeekQword(const CommandSlotKey& key);
		bool PeekValue(const CommandSlotKey& key);
		void FlushPending(const CommandSlotKey& key, std::uint8_t argument, bool final);

		const sys::HashMap<CommandSlotKey, LocalLocation>& GetValueLocals() const noexcept { return m_mValueLocals; }
		const sys::HashMap<CommandSlotKey, LocalLocation>& GetQwordLocals() const noexcept { return m_mQwordLocals; }
		const sys::HashMap<CommandSlotKey, OwnValueLocal>& GetOwnValueLocals() const noexcept { return m_mOwnValueLocals; }
		const sys::HashMap<CommandSlotKey, OwnQwordLocal>& GetOwnQwordLocals() const noexcept { return m_mOwnQwordLocals; }
		const sys::HashMap<CommandSlotKey, std::vector<PendingInit>>& GetPendingInits() const noexcept { return m_mPendingInits; }

	private:
		void CallHook(const HookEntry& entry, bool final, std::uint8_t argument) const;

		ReleaseList m_vReleaseList;
		sys::HashMap<CommandSlotKey, LocalLocation> m_mValueLocals;
		sys::HashMap<CommandSlotKey, LocalLocation> m_mQwordLocals;
		Hook m_hook;
		sys::HashMap<CommandSlotKey, OwnValueLocal> m_mOwnValueLocals;
		sys::HashMap<CommandSlotKey, OwnQwordLocal> m_mOwnQwordLocals;
		sys::HashMap<CommandSlotKey, std::vector<PendingInit>> m_mPendingInits;
	};

	// What the paths of one scope's outputs add up to.
	class PathSummary
	{
	public:
		// Called once per compiled output and once for the path through the
		// scope's end command; false when the merged path adds nothing more.
		bool Merge(PathState state, bool counted, bool parallel) noexcept;

		bool HasExited() const noexcept { return m_exited || m_parallelExited || AllBranchesExited(); }
		bool AllBranchesExited() const noexcept { return m_allBranchesExited && m_branchCount > 1; }
		bool CanYield() const noexcept { return m_flags != 0; }
		std::uint8_t GetBranchCount() const noexcept { return m_branchCount; }

	private:
		std::uint8_t m_exited = 0;
		std::uint8_t m_allBranchesExited = 1;
		std::uint8_t m_branchCount = 0;
		std::uint8_t m_flags = 0;
		std::uint8_t m_parallelExited = 0;
	};

	// Per attribute slot of a call: 0 not used, 1 used, 2 used by reference.
	class SlotStateList
	{
	public:
		static constexpr std::uint8_t UNUSED = 0;
		static constexpr std::uint8_t USED = 1;
		static constexpr std::uint8_t USED_BY_REF = 2;

		using Entry = std::pair<std::uint8_t, std::uint8_t>;

		SlotStateList() = default;
		// Each slot used by reference when its pair's byte is set, used when
		// it has a pair with a zero byte, else unused.
		SlotStateList(sys::ArrayView<const std::uint8_t, std::uint8_t> slots, sys::ArrayView<const Entry, std::uint8_t> byReference);

		// A state never decreases.
		void SetState(std::uint8_t slot, std::uint8_t state);
		void SetRefState(std::uint8_t slot, std::uint8_t state);
		bool Contains(std::uint8_t slot) const noexcept { return Find(slot) != nullptr; }
		// The slot must be in the list.
		std::uint8_t GetState(std::uint8_t slot) const noexcept { return Find(slot)->second; }
		bool AnyUsed() const noexcept;
		bool AnyUsedByRef() const noexcept;

		const sys::Vector<Entry, std::uint8_t>& GetEntries() const noexcept { return m_vEntries; }

	private:
		const Entry* Find(std::uint8_t slot) const noexcept;
		Entry* Find(std::uint8_t slot) noexcept;

		sys::Vector<Entry, std::uint8_t> m_vEntries;
	};
}
