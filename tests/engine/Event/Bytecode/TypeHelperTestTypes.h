#pragma once
// Script value types the type helper tests write code for: enums of one and
// four bytes, structs of 1 and 12 bytes (on the stack) and 24 bytes (by
// reference), object kinds keyed by a float, by an int and by nothing, and a
// counted object kind with its own array comparison.

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"

#include <cstdint>
#include <string>

namespace vl::test
{
	enum class HelperDirection : std::uint8_t
	{
		Left = 1,
		Right = 2,
		Up = 3
	};

	struct HelperFlag1
	{
		std::uint8_t value = 0;
		friend bool operator==(const HelperFlag1&, const HelperFlag1&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&HelperFlag1::value>(u"Value"));
			return core::StructDeclaration(u"HelperFlag1", std::move(entries));
		}
	};

	struct HelperTriple12
	{
		std::int32_t a = 0, b = 0, c = 0;
		friend bool operator==(const HelperTriple12&, const HelperTriple12&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&HelperTriple12::a>(u"A"));
			entries.EmplaceBack(core::makeStructEntry<&HelperTriple12::b>(u"B"));
			entries.EmplaceBack(core::makeStructEntry<&HelperTriple12::c>(u"C"));
			return core::StructDeclaration(u"HelperTriple12", std::move(entries));
		}
	};

	// Object kinds: the key is the object's own field.
	struct HelperFloatKeyed
	{
		float key = 0.0f;
	};
	struct HelperIntKeyed
	{
		std::int32_t key = 0;
	};
	struct HelperUnkeyed
	{
	};
	struct HelperCounted
	{
	};
	// Counted references as far as the written code goes (never run).
	struct HelperRefCounted
	{
	};

	template <class Key, class T>
	class HelperAccessor final : public core::ObjectAccessor<Key, T, HelperAccessor<Key, T>>
	{
	protected:
		Key OnGetKey(const T& object) const override { return object.key; }
		T* OnGetObject(typename core::AccessorKey<Key>::View, const core::VariableParseContext&) const override { return nullptr; }
		std::u16string OnDisplayStringFromObject(const T&) const override { return u"Keyed object"; }
	};

	// Calls of the counted kind's array comparison: they compare element addresses.
	inline int s_helperArrayCompareCalls = 0;
	inline bool helperCompareArrays(event::ObjectBytecodeRegistry::ArrayView a, event::ObjectBytecodeRegistry::ArrayView b)
	{
		++s_helperArrayCompareCalls;
		for (std::uint32_t i = 0; i < a.Size(); ++i)
			if (a[i] != b[i])
				return false;
		return true;
	}

	struct HelperTypes
	{
		std::uint8_t direction = 0;
		std::uint8_t level4 = 0;
		std::uint8_t flag1 = 0;
		std::uint8_t triple12 = 0;
		std::uint8_t wide24 = 0;
		std::uint8_t floatKeyed = 0;
		std::uint8_t intKeyed = 0;
		std::uint8_t unkeyed = 0;
		std::uint8_t counted = 0;
		std::uint8_t refCounted = 0;
	};

	inline const HelperTypes& helperTypes()
	{
		static const HelperTypes types = []
		{
			registerInstructionTestTypes();
			core::EnumRegistry::RegisterEnum<HelperDirection>(
				u"HelperDirection", {{u"Left", HelperDirection::Left}, {u"Right", HelperDirection::Right}, {u"Up", HelperDirection::Up}});
			HelperTypes result;
			result.level4 = core::EnumRegistry::RegisterRuntimeEnum(u"HelperLevel4", 4);
			core::EnumRegistry::RegisterRuntimeEnumValue(u"HelperLevel4", 7, u"Seven");
			core::StructRegistry::Register<HelperFlag1>();
			core::StructRegistry::Register<HelperTriple12>();
			core::ObjectRegistry::RegisterType<HelperFloatKeyed>(u"HelperFloatKeyed", false, {},
																 sys::makePointer<HelperAccessor<float, HelperFloatKeyed>>());
			core::ObjectRegistry::RegisterType<HelperIntKeyed>(u"HelperIntKeyed", false, {},
															   sys::makePointer<HelperAccessor<std::int32_t, HelperIntKeyed>>());
			core::ObjectRegistry::RegisterType<HelperUnkeyed>(u"HelperUnkeyed");
			core::ObjectRegistry::RegisterType<HelperCounted>(u"HelperCounted");
			core::ObjectRegistry::RegisterType<HelperRefCounted>(u"HelperRefCounted");
			result.refCounted = core::ObjectHelper<HelperRefCounted>::GetStaticType();
			event::ObjectBytecodeRegistry::Entry refCounted = event::ObjectBytecodeRegistry::GetEntry(result.refCounted);
			refCounted.m_name = u"HelperRefCounted";
			refCounted.m_refCountable = 1;
			event::ObjectBytecodeRegistry::Register(result.refCounted, refCounted);
			result.direction = core::EnumHelper<HelperDirection>::GetStaticType();
			result.flag1 = core::StructHelper<HelperFlag1>::GetStaticType();
			result.triple12 = core::StructHelper<HelperTriple12>::GetStaticType();
			result.wide24 = wideType();
			result.floatKeyed = core::ObjectHelper<HelperFloatKeyed>::GetStaticType();
			result.intKeyed = core::ObjectHelper<HelperIntKeyed>::GetStaticType();
			result.unkeyed = core::ObjectHelper<HelperUnkeyed>::GetStaticType();
			result.counted = core::ObjectHelper<HelperCounted>::GetStaticType();
			event::ObjectBytecodeRegistry::Entry counted = event::ObjectBytecodeRegistry::GetEntry(result.counted);
			counted.m_name = u"HelperCounted";
			counted.m_arrayEquals = &helperCompareArrays;
			event::ObjectBytecodeRegistry::Register(result.counted, counted);
			event::BytecodeTypeGenerator::Init();
			return result;
		}();
		return types;
	}
}
