#pragma once
// A linked node as the compilers see it: the call options that the node type's
// slot and scope queries read, and the name, source UID and owning container
// that compiled instructions record as their source. The linking code
// completes it with the node's runtime declaration and operands.

#include <cstdint>
#include <string>
#include <utility>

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

		// The id of no owning container.
		static constexpr std::int32_t NO_CONTAINER = -1;

		explicit RuntimeCommand(Flags flags) noexcept : m_flags(flags) {}
		RuntimeCommand(Flags flags, std::u16string name, std::uint32_t sourceUID, std::int32_t owningContainer = NO_CONTAINER)
			: m_flags(flags), m_name(std::move(name)), m_sourceUID(sourceUID), m_owningContainer(owningContainer)
		{
		}

		bool CheckReturn() const noexcept { return m_flags.checkReturn; }
		bool IsConst() const noexcept { return m_flags.isConst; }
		bool IsPinnedCall() const noexcept { return m_flags.pinnedCall; }
		bool CheckNullCall() const noexcept { return m_flags.checkNullCall; }

		const std::u16string& GetName() const noexcept { return m_name; }
		std::uint32_t GetSourceUID() const noexcept { return m_sourceUID; }
		// The id of the container node that owns this node, NO_CONTAINER for none.
		std::int32_t GetOwningContainerId() const noexcept { return m_owningContainer; }

	private:
		Flags m_flags;
		std::u16string m_name;
		std::uint32_t m_sourceUID = 0;
		std::int32_t m_owningContainer = NO_CONTAINER;
	};
}
