#pragma once
// The check that an entry frame read from block data makes before it is laid
// out or turned into machine code. Built games come from outside, and the
// code generator trusts its input: every jump must land on a label of the
// same frame, the script stack must have one depth at every instruction on
// every path and never reach into the frame link or the caller's data, and
// every index an instruction carries (locals, entry slots, virtual slots,
// static variables, jump tables, a table index checked or given right before
// a table access) must address something that exists.
//
// Depths are counted in bytes below the frame base (the frame link). A frame
// starts at depth 0; its locals are reserved by AddSpace and must be popped
// again before Return.

#include "sdk/System/FunctionRef.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vl::event
{
	class CallableAddress;
	class IntermediateEntryFrame;

	// A frame the verifier refused: the message names the frame and the reason.
	class EntryFrameRefused : public std::runtime_error
	{
	public:
		EntryFrameRefused(const std::string& frameName, const std::string& reason);
		const std::string& GetFrameName() const noexcept { return m_frameName; }
		const std::string& GetReason() const noexcept { return m_reason; }

	private:
		std::string m_frameName;
		std::string m_reason;
	};

	struct EntryFrameVerifyContext
	{
		static constexpr std::uint32_t Unknown = 0xFFFFFFFF;

		// Bytes the caller placed above the frame header (arguments and
		// results); Unknown lets the frame address any of them.
		std::uint32_t argumentSize = Unknown;
		// Slots of the class's virtual method table; Unknown when the class is not known.
		std::uint32_t virtualSlotCount = Unknown;
		// The frame a direct call runs, when it is known: it is checked as a
		// frame of its own against the callable's argument and result sizes.
		sys::FunctionRef<const IntermediateEntryFrame*(const CallableAddress&)> findCallee;
	};

	// Throws EntryFrameRefused; returns the frame's greatest stack depth in bytes.
	std::uint32_t verifyEntryFrame(const IntermediateEntryFrame& frame, const EntryFrameVerifyContext& context = {});
}
