#pragma once
// Reflected types shared by the core's value tests: a counted object kind,
// structs of 20 and 21 bytes, a struct with String members and an enum.

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/NativeType.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"

#include <cstdint>
#include <type_traits>

namespace vl::test
{
	// An object kind shared through an intrusive count.
	struct Counted
	{
		using IsRefCountedObject = std::true_type;

		explicit Counted(int tag = 0) : m_tag(tag) {}
		virtual ~Counted() { ++s_deleted; }

		int m_tag;
		std::uint32_t m_refCount = 0;
		static inline int s_deleted = 0;
	};

	// 20 bytes: the largest value a Variable keeps inline.
	struct Inline20
	{
		std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0;

		friend bool operator==(const Inline20&, const Inline20&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Inline20::a>(u"A"));
			entries.EmplaceBack(core::makeStructEntry<&Inline20::b>(u"B"));
			entries.EmplaceBack(core::makeStructEntry<&Inline20::c>(u"C"));
			entries.EmplaceBack(core::makeStructEntry<&Inline20::d>(u"D"));
			entries.EmplaceBack(core::makeStructEntry<&Inline20::e>(u"E"));
			return core::StructDeclaration(u"TestInline20", std::move(entries));
		}
	};

	// 21 bytes: one more than fits inline.
	struct Heap21
	{
		std::uint8_t first = 0;
		std::uint8_t rest[20] = {};

		friend bool operator==(const Heap21&, const Heap21&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Heap21::first>(u"First"));
			return core::StructDeclaration(u"TestHeap21", std::move(entries));
		}
	};

	// A record whose members own heap text.
	struct Named
	{
		// Its Strings hold no pointer into themselves.
		using IsTriviallyRelocatable = std::true_type;

		core::String name;
		std::int32_t count = 0;
		core::String tag = u"none";

		friend bool operator==(const Named&, const Named&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Named::name>(u"Name"));
			entries.EmplaceBack(core::makeStructEntry<&Named::count>(u"Count"));
			entries.EmplaceBack(core::makeStructEntry<&Named::tag>(u"Tag"));
			return core::StructDeclaration(u"TestNamed", std::move(entries));
		}
	};

	enum class Colour : std::uint8_t
	{
		Red = 0,
		Green = 1,
		Blue = 5,
	};

	// Registers every type above once per process.
	inline void registerCoreTestTypes()
	{
		static const bool registered = []
		{
			core::ObjectRegistry::RegisterType<Counted>(u"TestCounted");
			core::StructRegistry::Register<Inline20>();
			core::StructRegistry::Register<Heap21>();
			core::StructRegistry::Register<Named>();
			core::EnumRegistry::RegisterEnum<Colour>(u"TestColour", {{u"Red", Colour::Red}, {u"Green", Colour::Green}, {u"Blue", Colour::Blue}});
			return true;
		}();
		(void)registered;
	}
}
