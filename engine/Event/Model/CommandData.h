#pragma once
// Per-node data: settings of a node beyond its pin values (blocking and
// overwrite options, the struct a break node splits, ...). A data kind T
// derives from CommandData<T>, declares its members in a static
// GenerateDeclaration and is registered once with CommandData<T>::Register;
// nodes then create it by declaration through CommandDataRegistry.
//
//     struct BlockingCommandData : CommandData<BlockingCommandData>
//     {
//         static CommandDataDeclaration GenerateDeclaration();
//         bool m_isBlocking;
//     };

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Core/Variable.h"
#include "sdk/System/Generator.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::event
{
	class Command;
	class CommandDataDeclaration;
	class Instance;

	class BaseCommandData
	{
	public:
		using Destructor = void (*)(void* buffer);

		virtual ~BaseCommandData() = default;

		sys::Pointer<BaseCommandData> Clone() const { return OnCopy(); }
		BaseCommandData& Emplace(void* buffer) const { return OnEmplace(buffer); }
		sys::Generator<const Instance*> EnumDependencies() const { return QueryDependencies(); }
		Destructor GetDestructor() const { return QueryDestructor(); }
		std::uint64_t Hash() const { return CalculateHash(); }
		bool IsEqual(const BaseCommandData& other) const { return CheckEquality(other); }
		std::uint64_t SizeOf() const { return QuerySize(); }
		// Every declared member back to its default.
		void SetToDefault();

		virtual const CommandDataDeclaration& GetDeclaration() const = 0;
		virtual std::uint8_t GetDynamicType() const = 0;

	protected:
		BaseCommandData() noexcept = default;
		BaseCommandData(const BaseCommandData&) noexcept = default;
		BaseCommandData& operator=(const BaseCommandData&) noexcept = default;

	private:
		virtual sys::Pointer<BaseCommandData> OnCopy() const = 0;
		virtual BaseCommandData& OnEmplace(void* buffer) const = 0;
		virtual std::uint64_t QuerySize() const = 0;
		virtual std::uint64_t CalculateHash() const = 0;
		virtual bool CheckEquality(const BaseCommandData& other) const = 0;
		virtual Destructor QueryDestructor() const = 0;
		virtual sys::Generator<const Instance*> QueryDependencies() const;
	};

	using CommandDataEntry = core::ReferenceAttributeEntry<BaseCommandData, core::BaseMetaData>;

	class CommandDataDeclaration : public core::BaseReferenceDeclaration<CommandDataEntry>
	{
	public:
		CommandDataDeclaration(std::u16string name, Entries entries, bool refreshDeclaration, bool isPrivate) noexcept
			: BaseReferenceDeclaration(std::move(name), std::move(entries)), m_refreshDeclaration(refreshDeclaration), m_isPrivate(isPrivate)
		{
		}

		sys::Pointer<BaseCommandData> CreateData() const;
		// A script method may not use data of a kind that refreshes node declarations.
		bool RefreshDeclaration() const noexcept { return m_refreshDeclaration; }
		// A private kind gets no fused declaration, so no method can carry it.
		bool IsPrivate() const noexcept { return m_isPrivate; }

		// An entry over a plain member of the data kind T.
		template <class T, class V>
		static CommandDataEntry MakeEntry(std::u16string name, V T::*member, V defaultValue)
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<T, V>>;
			return CommandDataEntry(std::move(name),
				CommandDataEntry::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(std::move(defaultValue))),
					sys::makePointer<core::AttributePolymorphicFunctions<BaseCommandData, Inner>>(Inner(member))});
		}

	private:
		bool m_refreshDeclaration;
		bool m_isPrivate;
	};

	class CommandDataRegistry
	{
	public:
		using Creator = sys::Pointer<BaseCommandData> (*)();
		using Emplacer = std::function<BaseCommandData&(const CommandDataDeclaration&, void*)>;
		using DeclarationMap = std::unordered_map<sys::WStringView, std::reference_wrapper<const CommandDataDeclaration>,
			sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

		// Files the declaration by name (the first of a name stays), registers
		// the attribute context "CommandData_{}" with its members, and for a
		// non-private kind the fused declaration "MethodCall: {}" with its
		// in-buffer constructor.
		static void RegisterDeclaration(const CommandDataDeclaration& declaration);
		// The creator and in-buffer constructor of a kind; each only when it has none.
		static void RegisterData(const CommandDataDeclaration& declaration, Creator creator, Emplacer emplacer);

		// These throw std::out_of_range for an unknown name or declaration.
		static const CommandDataDeclaration& GetDeclaration(sys::WStringView name);
		static const CommandDataDeclaration* TryGetDeclaration(sys::WStringView name) noexcept;
		static const DeclarationMap& GetRegisteredDeclarations() noexcept;
		static const CommandDataDeclaration& GetFusedDeclaration(const CommandDataDeclaration& declaration);
		static sys::Pointer<BaseCommandData> CreateData(const CommandDataDeclaration& declaration);
		// The buffer must hold the kind's SizeOf bytes.
		static BaseCommandData& EmplaceData(const CommandDataDeclaration& declaration, void* buffer);
	};

	// The operations of a data kind T (which derives from CommandData<T>).
	template <class T>
	class CommandData : public BaseCommandData
	{
	public:
		static const CommandDataDeclaration& GetStaticDeclaration()
		{
			static const CommandDataDeclaration s_declaration = T::GenerateDeclaration();
			return s_declaration;
		}
		static std::uint8_t GetStaticType()
		{
			static const std::uint8_t s_type = core::TypeSupplier<BaseCommandData, unsigned char>::GenerateNextTypeId();
			return s_type;
		}
		// The type number, drawn now when it was not drawn yet.
		static std::uint8_t EnsureStaticType() { return GetStaticType(); }
		// The command's data as T; the command must carry data of this kind.
		static T& Get(Command& command);
		static const T& Get(const Command& command);
		// A copy of this data as its own kind.
		T GetDerived() const { return Self(); }

		static void Register()
		{
			const CommandDataDeclaration& declaration = GetStaticDeclaration();
			CommandDataRegistry::RegisterDeclaration(declaration);
			CommandDataRegistry::RegisterData(declaration, &create,
				[](const CommandDataDeclaration&, void* buffer) -> BaseCommandData& { return *new (buffer) T(); });
		}

		const CommandDataDeclaration& GetDeclaration() const override { return GetStaticDeclaration(); }
		std::uint8_t GetDynamicType() const override { return GetStaticType(); }

	private:
		// Every member zero until SetToDefault applies the declared defaults.
		static sys::Pointer<BaseCommandData> create() { return sys::Pointer<BaseCommandData>(new T()); }
		static void destroy(void* buffer) { std::destroy_at(static_cast<T*>(buffer)); }

		const T& Self() const noexcept { return static_cast<const T&>(*this); }

		sys::Pointer<BaseCommandData> OnCopy() const override { return sys::Pointer<BaseCommandData>(new T(Self())); }
		BaseCommandData& OnEmplace(void* buffer) const override { return *new (buffer) T(Self()); }
		std::uint64_t QuerySize() const override { return sizeof(T); }
		std::uint64_t CalculateHash() const override { return GetStaticDeclaration().HashValues(*this); }
		bool CheckEquality(const BaseCommandData& other) const override
		{
			return other.GetDynamicType() == GetStaticType() && GetStaticDeclaration().AreEqual(*this, other);
		}
		Destructor QueryDestructor() const override { return &destroy; }
	};

	// Nodes that may block the script until they finish.
	struct BlockingCommandData final : CommandData<BlockingCommandData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		bool m_isBlocking;
	};

	struct OverwriteCommandData final : CommandData<OverwriteCommandData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		bool m_overwrite;
	};

	// "Overwrite" defaults to false here, unlike in OverwriteData.
	struct BlockingOverwriteCommandData final : CommandData<BlockingOverwriteCommandData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		bool m_isBlocking;
		bool m_overwrite;
	};
}

#include "engine/Event/Model/Command.h"

namespace vl::event
{
	template <class T>
	T& CommandData<T>::Get(Command& command)
	{
		return static_cast<T&>(command.GetData());
	}

	template <class T>
	const T& CommandData<T>::Get(const Command& command)
	{
		return static_cast<const T&>(command.GetData());
	}
}
