#pragma once
// Where an instruction reads or writes a value: a frame slot, a pointer taken
// from the stack, the current object or a static section, each plus an offset.
//
// This form holds the four kinds as generated code resolves them; their
// fix-up, serial form and hashing join it with the instructions.

#include <cstdint>
#include <variant>

namespace vl::event
{
	struct LocalLocation
	{
		// The slot lies `offset` bytes below the frame base.
		std::int32_t offset = 0x7fffffff;
		std::uint16_t field = 0xffff;
		std::uint8_t fixup = 0xff;

		std::int32_t GetOffset() const noexcept { return offset; }
	};

	struct IndirectLocation
	{
		std::int32_t offset = 0;
	};

	struct ThisLocation
	{
		std::int32_t offset = 0;
	};

	struct StaticVariableOffset
	{
		// The section's identifier, whose first 32 bits are the section index.
		const std::uint32_t* section = nullptr;
		std::int32_t baseOffset = 0;
	};

	struct StaticLocation
	{
		const StaticVariableOffset* variable = nullptr;
		std::int32_t offset = 0;
	};

	class TargetLocation
	{
	public:
		using Storage = std::variant<LocalLocation, IndirectLocation, ThisLocation, StaticLocation>;

		TargetLocation() = default;
		template <class T>
		TargetLocation(T location) : m_storage(location)
		{
		}

		const Storage& GetStorage() const noexcept { return m_storage; }

	private:
		Storage m_storage;
	};
}
