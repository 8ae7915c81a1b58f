#pragma once
// The base of per-entity data records: every entity of an entity pool has one
// record of each registered data type, kept in data pools parallel to the
// records. Data<T> gives T its one-byte type id and declaration.

#include <cstdint>

namespace vl::ecs
{
	class DataDeclaration;

	class BaseData
	{
	public:
		static constexpr std::uint8_t INVALID_TYPE = 255;

		BaseData(const BaseData&) noexcept = default;
		BaseData& operator=(const BaseData&) noexcept = default;
		~BaseData() = default;

		std::uint8_t GetType() const noexcept { return m_type; }
		// The registered declaration of the record's type.
		const DataDeclaration& GetDeclaration() const;
		// No range check.
		static const DataDeclaration& GetDeclaration(std::uint8_t type);

	protected:
		explicit BaseData(std::uint8_t type) noexcept : m_type(type) {}

	private:
		std::uint8_t m_type;
	};
}
