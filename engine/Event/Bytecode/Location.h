#pragma once
// Where the data an instruction reads or writes lives: a slot of the running
// frame (LocalLocation), a field behind an address popped from the script
// stack (IndirectLocation), a field of the current script object
// (ThisLocation) or a static variable of a section (StaticLocation). All are
// small plain values; none owns anything.

#include "sdk/System/ArrayView.h"

#include <compare>
#include <cstdint>
#include <string>
#include <variant>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::event
{
	class BytecodeDeserializeStream;
	class BytecodeFormatStream;
	class BytecodeSerializeStream;
	class StaticVariableOffset;

	// Per frame segment, a 64-bit entry whose low 32 bits are the segment's base.
	using LocationFixups = sys::ArrayView<const std::uint64_t, std::uint32_t>;

	enum class LocationType : std::uint8_t
	{
		Local = 0,
		Indirect = 1,
		This = 2,
		Static = 3,
	};

	class LocalLocation
	{
	public:
		static constexpr std::int32_t NO_OFFSET = 0x7FFFFFFF;
		static constexpr std::uint16_t NO_IDENTITY = 0xFFFF;
		// Nothing pending: the offset is final.
		static constexpr std::uint8_t FIXED = 255;

		// The empty value: no location.
		constexpr LocalLocation() noexcept = default;
		constexpr LocalLocation(std::int32_t offset, std::uint16_t identity, std::uint8_t segment) noexcept
			: m_offset(offset), m_identity(identity), m_segment(segment)
		{
		}
		static constexpr LocalLocation MakeOutOfFrame(std::int32_t offset) noexcept { return LocalLocation(offset, NO_IDENTITY, 0); }

		// Bytes below the frame base (the slot is at base - offset).
		constexpr std::int32_t GetOffset() const noexcept { return m_offset; }
		constexpr std::int32_t GetOffsetRaw() const noexcept { return m_offset; }
		constexpr std::uint16_t GetIdentity() const noexcept { return m_identity; }
		constexpr std::uint8_t GetSegment() const noexcept { return m_segment; }

		constexpr bool IsValid() const noexcept { return m_offset != NO_OFFSET; }
		constexpr explicit operator bool() const noexcept { return IsValid(); }
		constexpr bool IsInFrame() const noexcept { return m_offset > 0; }
		// A value of `size` bytes here ends at or below the frame base.
		constexpr bool IsValidForSize(std::uint32_t size) const noexcept { return std::int64_t(m_offset) >= std::int64_t(size); }
		constexpr bool NeedsFixup() const noexcept { return m_segment != FIXED; }
		constexpr LocalLocation AsDefault() const noexcept { return LocalLocation(m_offset, m_identity, 0); }
		constexpr LocalLocation AsFixed() const noexcept { return LocalLocation(m_offset, m_identity, FIXED); }

		// The slot n bytes higher in memory.
		constexpr LocalLocation operator+(std::uint32_t n) const noexcept
		{
			return LocalLocation(static_cast<std::int32_t>(m_offset - static_cast<std::int64_t>(n)), m_identity, m_segment);
		}
		constexpr LocalLocation operator-(std::uint32_t n) const noexcept
		{
			return LocalLocation(static_cast<std::int32_t>(m_offset + static_cast<std::int64_t>(n)), m_identity, m_segment);
		}

		friend constexpr bool operator==(const LocalLocation&, const LocalLocation&) noexcept = default;
		friend constexpr std::strong_ordering operator<=>(const LocalLocation&, const LocalLocation&) noexcept = default;

		// Offset and identity; the segment is not hashed.
		std::uint64_t Hash() const noexcept;
		// "%rbp-{}" inside the frame, "%rbp+{}" at or above its base.
		std::string Format() const;
		void Serialize(file::OutFileStream& stream) const;
		// Always fixed.
		static LocalLocation Deserialize(file::InFileStream& stream);
		// The same from block data: refuses data that ends inside the location.
		static LocalLocation Deserialize(BytecodeDeserializeStream& stream);
		// Adds the base of a nested segment; the location is fixed afterwards.
		void Fixup(LocationFixups fixups) noexcept;

	private:
		std::int32_t m_offset = NO_OFFSET;
		std::uint16_t m_identity = NO_IDENTITY;
		std::uint8_t m_segment = FIXED;
	};

	struct IndirectLocation
	{
		std::uint32_t offset = 0;
		friend constexpr bool operator==(IndirectLocation, IndirectLocation) noexcept = default;
	};

	struct ThisLocation
	{
		std::uint32_t offset = 0;
		friend constexpr bool operator==(ThisLocation, ThisLocation) noexcept = default;
	};

	struct StaticLocation
	{
		const StaticVariableOffset* variable = nullptr;
		std::uint32_t offset = 0;

		std::uint64_t Hash() const noexcept;
		// A stand-alone operand: the variable's full name "{section}.{variable}", then the offset.
		void Serialize(BytecodeSerializeStream& stream) const;
		// Refuses (file::FileException) a name the symbol registry does not know.
		static StaticLocation Deserialize(BytecodeDeserializeStream& stream);
		friend constexpr bool operator==(const StaticLocation&, const StaticLocation&) noexcept = default;
	};

	class TargetLocation
	{
	public:
		using Storage = std::variant<LocalLocation, IndirectLocation, ThisLocation, StaticLocation>;

		TargetLocation(LocalLocation location) noexcept : m_storage(location) {}
		TargetLocation(IndirectLocation location) noexcept : m_storage(location) {}
		TargetLocation(ThisLocation location) noexcept : m_storage(location) {}
		TargetLocation(StaticLocation location) noexcept : m_storage(location) {}

		// 255 for an emptied location.
		LocationType GetType() const noexcept { return static_cast<LocationType>(m_storage.index()); }
		const Storage& GetStorage() const noexcept { return m_storage; }
		Storage& GetStorage() noexcept { return m_storage; }
		bool IsIndirect() const noexcept { return std::holds_alternative<IndirectLocation>(m_storage); }
		bool IsThis() const noexcept { return std::holds_alternative<ThisLocation>(m_storage); }
		const LocalLocation* TryGetLocal() const noexcept { return std::get_if<LocalLocation>(&m_storage); }
		const IndirectLocation* TryGetIndirect() const noexcept { return std::get_if<IndirectLocation>(&m_storage); }
		const ThisLocation* TryGetThis() const noexcept { return std::get_if<ThisLocation>(&m_storage); }
		const StaticLocation* TryGetStatic() const noexcept { return std::get_if<StaticLocation>(&m_storage); }
		// std::bad_variant_access for another form.
		const LocalLocation& GetLocal() const { return std::get<LocalLocation>(m_storage); }
		const ThisLocation& GetThis() const { return std::get<ThisLocation>(m_storage); }

		// n bytes further, in the same form.
		TargetLocation AddOffset(std::uint32_t n) const;
		void Fixup(LocationFixups fixups) noexcept;
		void Serialize(BytecodeSerializeStream& stream) const;
		static TargetLocation Deserialize(BytecodeDeserializeStream& stream);

		friend bool operator==(const TargetLocation&, const TargetLocation&) noexcept = default;

	private:
		Storage m_storage;
	};

	// The reading of instruction lists: a kind byte above 3 is damage and is
	// refused (file::FileException) rather than read as a static form.
	TargetLocation readTargetLocation(BytecodeDeserializeStream& stream);

	// Never local: indirect, this or static.
	class TargetLocationNoLocal : public TargetLocation
	{
	public:
		TargetLocationNoLocal(IndirectLocation location) noexcept : TargetLocation(location) {}
		TargetLocationNoLocal(ThisLocation location) noexcept : TargetLocation(location) {}
		TargetLocationNoLocal(StaticLocation location) noexcept : TargetLocation(location) {}

		static TargetLocationNoLocal Deserialize(BytecodeDeserializeStream& stream);
	};

	// A whole script variable initialised or destroyed in place.
	class TargetVariableLocation
	{
	public:
		using Storage = std::variant<LocalLocation, ThisLocation>;

		TargetVariableLocation(LocalLocation location) noexcept : m_storage(location) {}
		TargetVariableLocation(ThisLocation location) noexcept : m_storage(location) {}

		const Storage& GetStorage() const noexcept { return m_storage; }
		void Fixup(LocationFixups fixups) noexcept;
		// Kind byte 0 (local) or 2 (this), then the form.
		void Serialize(BytecodeSerializeStream& stream) const;
		// Kind 0 reads a local, any other a this location.
		static TargetVariableLocation Deserialize(BytecodeDeserializeStream& stream);

		friend bool operator==(const TargetVariableLocation&, const TargetVariableLocation&) noexcept = default;

	private:
		Storage m_storage;
	};

	// How an operand of an instruction lists and serialises.
	template <class T>
	struct FunctorArgumentHelper;

	template <>
	struct FunctorArgumentHelper<TargetLocation>
	{
		static constexpr const char* Name = "Location";
		static std::string Format(const TargetLocation& location);
		// As the location's own block-data form.
		static void Serialize(BytecodeSerializeStream& stream, const TargetLocation& location) { location.Serialize(stream); }
		static TargetLocation Deserialize(BytecodeDeserializeStream& stream) { return readTargetLocation(stream); }
		static void Format(BytecodeFormatStream& stream, const TargetLocation& location);
		static std::string FormatValue(const TargetLocation& location) { return Format(location); }
		// A functor builds one callable per form; an emptied location throws std::bad_variant_access there.
		static const TargetLocation::Storage& Resolve(const TargetLocation& location) noexcept { return location.GetStorage(); }
	};

	template <>
	struct FunctorArgumentHelper<TargetVariableLocation>
	{
		static constexpr const char* Name = "Location";
		static std::string Format(const TargetVariableLocation& location);
		// As the location's own block-data form.
		static void Serialize(BytecodeSerializeStream& stream, const TargetVariableLocation& location) { location.Serialize(stream); }
		static TargetVariableLocation Deserialize(BytecodeDeserializeStream& stream) { return TargetVariableLocation::Deserialize(stream); }
		static void Format(BytecodeFormatStream& stream, const TargetVariableLocation& location);
		static std::string FormatValue(const TargetVariableLocation& location) { return Format(location); }
	};
}
