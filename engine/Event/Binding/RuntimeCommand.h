#pragma once
// A linked node as the compilers see it: the call options that the node type's
// slot and scope queries read. The linking code completes it with the node's
// runtime declaration and operands.

namespace vl::event
{
	class RuntimeCommand
	{
	public:
		struct Flags
		{
			bool checkReturn = false;
			bool isConst = false;
			bool pinnedCall = false;
			bool checkNullCall = false;
		};

		explicit RuntimeCommand(Flags flags) noexcept : m_flags(flags) {}

		bool CheckReturn() const noexcept { return m_flags.checkReturn; }
		bool IsConst() const noexcept { return m_flags.isConst; }
		bool IsPinnedCall() const noexcept { return m_flags.pinnedCall; }
		bool CheckNullCall() const noexcept { return m_flags.checkNullCall; }

	private:
		Flags m_flags;
	};
}
