#pragma once
// The static side of one engine struct T: its struct index, its declaration
// and the operations of its method table entry.
//
// A struct type is a plain record that may be moved as raw bytes (variables
// and arrays do), aligned to at most 8 bytes and at most 255 bytes large; it
// declares its members with
//     static StructDeclaration GenerateStructDeclaration();
// (makeStructEntry builds the entries from member pointers).

#include "engine/Core/Hash.h"
#include "engine/Core/NativeType.h"
#include "engine/Core/Struct.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Core/ValueOperations.h"
#include "sdk/System/Relocatable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vl::core
{
	namespace impl
	{
		template <class T>
		class StructHelperBase
		{
		public:
			static_assert(sys::isRelocatable<T>, "struct values are moved as raw bytes");
			static_assert(alignof(T) <= 8, "struct values are stored at most 8-aligned");
			static_assert(sizeof(T) <= 255, "struct sizes are stored in one byte");

			// T's struct index, taken on first use and fixed for the process.
			static std::uint8_t GetStaticType() noexcept
			{
				static const std::uint8_t type = TypeSupplier<Struct, std::uint8_t>::GenerateNextTypeId();
				return type;
			}
			static TypeId GetTypeId() noexcept { return TypeId(VariableType::Struct, GetStaticType()); }

			// T's declaration, built once on first use and kept until exit.
			static const StructDeclaration& GetStaticDeclaration()
			{
				static const StructDeclaration declaration = T::GenerateStructDeclaration();
				return declaration;
			}

			static void Init(void* slot) { std::construct_at(static_cast<T*>(slot)); }
			static void InitCopy(void* slot, const void* source) { std::construct_at(static_cast<T*>(slot), *static_cast<const T*>(source)); }
			static void Copy(void* target, const void* source) { *static_cast<T*>(target) = *static_cast<const T*>(source); }
			static void Move(void* target, void* source) { *static_cast<T*>(target) = std::move(*static_cast<T*>(source)); }
			static bool Equals(const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); }
			static void Clear(void* slot) noexcept { std::destroy_at(static_cast<T*>(slot)); }

			// Combines the members' hashes in declaration order, so that values
			// that compare equal (a float +0 and -0) hash alike.
			static std::uint64_t Hash(const void* value)
			{
				std::uint64_t seed = 0;
				for (const StructEntry& entry : GetStaticDeclaration().GetEntries())
					sys::hashCombine(seed, impl::hashValue(entry.GetTypeId(), static_cast<const unsigned char*>(value) + entry.GetOffset()));
				return seed;
			}

			static const void* GetDefault()
			{
				static const T s_default{};
				return &s_default;
			}
			static bool IsDefault(const void* value) { return Equals(value, GetDefault()); }
			static constexpr std::uint8_t SizeOf() noexcept { return static_cast<std::uint8_t>(sizeof(T)); }
			// Plain records accept every struct type index.
			static void EnsureTypeMatch(SpecificType) noexcept {}

			static void FillMethods(StructMethods& methods)
			{
				methods.m_init = &Init;
				methods.m_initCopy = &InitCopy;
				methods.m_copy = &Copy;
				methods.m_move = &Move;
				methods.m_equals = &Equals;
				methods.m_clear = &Clear;
				methods.m_hash = &Hash;
				methods.m_getDefault = &GetDefault;
				methods.m_isDefault = &IsDefault;
				methods.m_pDeclaration = &GetStaticDeclaration();
				methods.m_type = GetStaticType();
				methods.m_size = SizeOf();
				methods.m_alignment = static_cast<std::uint8_t>(alignof(T));
			}

			static void Register() { FillMethods(StructMethodTable::AddMethods(GetStaticType())); }
		};

		template <class P>
		struct MemberPointerTraits;

		template <class V, class O>
		struct MemberPointerTraits<V O::*>
		{
			using Owner = O;
			using Value = V;
		};
	}

	template <class T>
	class StructHelper : public impl::StructHelperBase<T>
	{
	};

	// The entry of the member `Member` of T under `name`, typed by the
	// member's native type, with that type's default value.
	//
	// `Owner` is a template argument of its own for g++'s sake: g++ 12 gives
	// a specialisation over only a member pointer of a class in an anonymous
	// namespace external linkage, so two such classes of the same name in two
	// files would share one (wrong) specialisation.
	template <auto Member, class Owner = typename impl::MemberPointerTraits<decltype(Member)>::Owner>
	StructEntry makeStructEntry(std::u16string name)
	{
		using Value = typename impl::MemberPointerTraits<decltype(Member)>::Value;
		static const Owner s_probe{};
		const std::uint64_t offset = static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(&(s_probe.*Member)) -
																 reinterpret_cast<const unsigned char*>(&s_probe));
		return StructEntry(std::move(name), StructMember(BaseAttributeEntry::TypeParam(typeIdOf<Value>()), offset));
	}
}
