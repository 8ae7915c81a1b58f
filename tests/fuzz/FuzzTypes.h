#pragma once
// The value types the fuzz targets read: every kind, single and as arrays,
// over the reflected types of the core value tests.

#include "tests/engine/Core/ValueTestTypes.h"

#include "engine/Core/TypeId.h"

#include <cstdint>
#include <vector>

namespace vl::fuzz
{
	inline const std::vector<core::TypeId>& fuzzTypes()
	{
		static const std::vector<core::TypeId> types = []
		{
			using core::TypeId;
			using core::VariableType;
			const test::ValueTypes& registered = test::registerValueTestTypes();
			std::vector<TypeId> singles = {
				TypeId(VariableType::Bool),
				TypeId(VariableType::Float),
				TypeId(VariableType::Int),
				TypeId(VariableType::Byte),
				TypeId(VariableType::String),
				TypeId(VariableType::Object, registered.item),
				TypeId(VariableType::Object, registered.item, false, registered.weapon),
				TypeId(VariableType::Object, registered.slot),
				TypeId(VariableType::Object, registered.moment),
				TypeId(VariableType::Object, registered.anonymous),
				TypeId(VariableType::Enum, registered.mood),
				core::typeIdOf<test::Point>(),
				core::typeIdOf<test::Label>(),
				core::typeIdOf<test::Record>(),
				core::typeIdOf<test::Bag>(),
				core::typeIdOf<math::Vector2<int>>(),
				core::typeIdOf<math::Rect<int>>(),
			};
			std::vector<TypeId> all = singles;
			for (const TypeId type : singles)
				all.push_back(type.AsArray());
			all.push_back(TypeId::Empty());
			return all;
		}();
		return types;
	}
}
