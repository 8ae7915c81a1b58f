#pragma once
// Where an instruction reads or writes a value: a frame slot, a pointer taken
// from the stack, the current object or a static section, each plus an offset.
// A script variable (`TargetVariableLocation`) is only ever a frame slot or a
// member of the current object.

#include <cstdint>
#include <variant>

namespace vl::event
{
	class BytecodeFixupStream;
	class BytecodeProcessStream;
	class BytecodeSerializeStream;
	class BytecodeDeserializeStream;

	struct LocalLocation
	{
		// The slot lies `offset` bytes below the frame base.
		std::int32_t offset = 0x7fffffff;
		std::uint16_t field = 0xffff;
		// The frame base this offset is still relative to; 0 and 255 need no
		// fix-up (255: already fixed).
		std::uint8_t fixup = 0xff;

		std::int32_t GetOffset() const noexcept { return offset; }
		// Adds the fix-up stream's base of the location's kind, at most once.
		void Fixup(const BytecodeFixupStream& stream) noexcept;
		void Serialize(BytecodeSerializeStream& stream) const;
		static LocalLocation Deserialize(BytecodeDeserializeStream& stream);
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

		// 8 bytes: the section index, then the slot's offset in the section.
		void Process(BytecodeProcessStream& stream) const;
		// The variable's registered name, then the extra offset.
		void Serialize(BytecodeSerializeStream& stream) const;
		static StaticLocation Deserialize(BytecodeDeserializeStream& stream);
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
		// 0 local, 1 indirect, 2 this, 3 static.
		std::uint8_t GetForm() const noexcept { return static_cast<std::uint8_t>(m_storage.index()); }

		void Fixup(const BytecodeFixupStream& stream) noexcept;
		// The operand bytes: 4 for the first three forms, 8 for a static slot.
		void Process(BytecodeProcessStream& stream) const;
		// The form byte, then the form's own fields.
		void Serialize(BytecodeSerializeStream& stream) const;
		// Throws FileException for a form byte above 3.
		static TargetLocation Deserialize(BytecodeDeserializeStream& stream);

	private:
		Storage m_storage;
	};

	class TargetVariableLocation
	{
	public:
		using Storage = std::variant<LocalLocation, ThisLocation>;

		TargetVariableLocation() = default;
		TargetVariableLocation(LocalLocation location) : m_storage(location) {}
		TargetVariableLocation(ThisLocation location) : m_storage(location) {}

		const Storage& GetStorage() const noexcept { return m_storage; }
		// 0 local, 1 this.
		std::uint8_t GetForm() const noexcept { return static_cast<std::uint8_t>(m_storage.index()); }

		void Fixup(const BytecodeFixupStream& stream) noexcept;
		void Process(BytecodeProcessStream& stream) const;
		void Serialize(BytecodeSerializeStream& stream) const;
		// Throws FileException for a form byte above 1.
		static TargetVariableLocation Deserialize(BytecodeDeserializeStream& stream);

	private:
		Storage m_storage;
	};
}
