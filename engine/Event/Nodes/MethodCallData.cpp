#include "engine/Event/Nodes/MethodCallData.h"

#include "engine/Core/Hash.h"
#include "engine/Core/ValueOperations.h"

#include <memory>

namespace vl::event
{
	namespace
	{
		using Functions = core::AttributeFunctions<BaseCommandData>;

		// A member of one part of fused data, reached through the fused object.
		class FusedAttributeFunctions final : public Functions
		{
		public:
			FusedAttributeFunctions(sys::Pointer<Functions> inner, bool innerPart) noexcept : m_pInner(std::move(inner)), m_innerPart(innerPart) {}

			core::TypeId GetTypeId() const override { return m_pInner->GetTypeId(); }
			// The part's place inside the fused object is not fixed.
			core::AttributeOffset GetOffset() const override { return {}; }
			bool CanBeReference() const override { return m_pInner->CanBeReference(); }
			bool CanReadAsReference() const override { return m_pInner->CanReadAsReference(); }
			core::AttributeSetter MakeSetter() const override
			{
				return [this](void* object, const void* value)
				{ SetValue(*static_cast<BaseCommandData*>(object), core::ConstVariableView(value, GetTypeId())); };
			}
			core::AttributeGetter MakeGetter(core::VariableGetterMode mode) const override
			{
				switch (mode)
				{
				case core::VariableGetterMode::Set:
					return [this](const void* object, void* destination)
					{ core::impl::copyValue(GetTypeId(), destination, GetReference(*static_cast<const BaseCommandData*>(object)).GetData()); };
				case core::VariableGetterMode::Init:
					return [this](const void* object, void* destination)
					{ core::impl::initCopyValue(GetTypeId(), destination, GetReference(*static_cast<const BaseCommandData*>(object)).GetData()); };
				default:
					return [this](const void* object, void* destination)
					{ *static_cast<const void**>(destination) = GetReference(*static_cast<const BaseCommandData*>(object)).GetData(); };
				}
			}
			core::AttributeCopy MakeCopy() const override
			{
				return [this](void* destination, const void* source)
				{ SetValue(*static_cast<BaseCommandData*>(destination), *static_cast<const BaseCommandData*>(source)); };
			}

			sys::Pointer<Functions> CloneFunction() const override
			{
				return sys::makePointer<FusedAttributeFunctions>(m_pInner->CloneFunction(), m_innerPart);
			}

			void SetValue(BaseCommandData& object, const BaseCommandData& source) const override
			{
				m_pInner->SetValue(Part(object), Part(source));
			}
			void SetValue(BaseCommandData& object, core::Variable&& value) const override { m_pInner->SetValue(Part(object), std::move(value)); }
			void SetValue(BaseCommandData& object, core::ConstVariableView value) const override { m_pInner->SetValue(Part(object), value); }
			core::Variable GetValue(const BaseCommandData& object) const override { return m_pInner->GetValue(Part(object)); }
			core::ConstVariableView GetReference(const BaseCommandData& object) const override { return m_pInner->GetReference(Part(object)); }
			core::VariableView GetReference(BaseCommandData& object) const override { return m_pInner->GetReference(Part(object)); }
			bool AreEqual(const BaseCommandData& a, const BaseCommandData& b) const override { return m_pInner->AreEqual(Part(a), Part(b)); }
			bool IsEqual(const BaseCommandData& object, core::ConstVariableView value) const override
			{
				return m_pInner->IsEqual(Part(object), value);
			}
			using Functions::SetValue;

		private:
			BaseCommandData& Part(BaseCommandData& object) const noexcept
			{
				auto& fused = static_cast<FusedMethodCallData&>(object);
				return m_innerPart ? fused.GetUsedData() : static_cast<BaseCommandData&>(fused.GetMethodData());
			}
			const BaseCommandData& Part(const BaseCommandData& object) const noexcept
			{
				return Part(const_cast<BaseCommandData&>(object));
			}

			sys::Pointer<Functions> m_pInner;
			bool m_innerPart;
		};

		void appendFused(CommandDataDeclaration::Entries& entries, const CommandDataDeclaration& declaration, bool innerPart)
		{
			for (const CommandDataEntry& entry : declaration.GetEntries())
				entries.EmplaceBack(entry.GetName().ToString(), core::BaseAttributeEntry::TypeParam(entry.GetDefault()),
					CommandDataEntry::AttributeParam{sys::makePointer<FusedAttributeFunctions>(entry.CloneFunction(), innerPart)});
		}

		void destroyFused(void* buffer)
		{
			std::destroy_at(static_cast<FusedMethodCallData*>(buffer));
		}
	}

	CommandDataDeclaration MethodCallData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"ExceptionGuarded", &MethodCallData::m_exceptionGuarded, false));
		return CommandDataDeclaration(u"MethodCallData", std::move(entries), false, true);
	}

	FusedMethodCallData::FusedMethodCallData(sys::Pointer<BaseCommandData> used, const CommandDataDeclaration& declaration) noexcept
		: m_methodCallData(), m_pUsed(std::move(used)), m_declaration(declaration)
	{
	}

	FusedMethodCallData::FusedMethodCallData(const FusedMethodCallData& other)
		: BaseCommandData(other), m_methodCallData(other.m_methodCallData), m_pUsed(other.m_pUsed->Clone()), m_declaration(other.m_declaration)
	{
	}

	FusedMethodCallData::~FusedMethodCallData() = default;

	CommandDataDeclaration FusedMethodCallData::GenerateDeclaration(const CommandDataDeclaration& used)
	{
		CommandDataDeclaration::Entries entries;
		appendFused(entries, MethodCallData::GetStaticDeclaration(), false);
		appendFused(entries, used, true);
		std::u16string name(u"MethodCall: ");
		name += used.GetName().Std();
		return CommandDataDeclaration(std::move(name), std::move(entries), false, true);
	}

	sys::Pointer<BaseCommandData> FusedMethodCallData::OnCopy() const
	{
		return sys::Pointer<BaseCommandData>(new FusedMethodCallData(*this));
	}

	BaseCommandData& FusedMethodCallData::OnEmplace(void* buffer) const
	{
		return *new (buffer) FusedMethodCallData(*this);
	}

	// The two parts' own hashes, each hashed as its eight bytes and combined from a seed of 0.
	std::uint64_t FusedMethodCallData::CalculateHash() const
	{
		std::uint64_t seed = 0;
		for (const std::uint64_t part : {m_methodCallData.Hash(), m_pUsed->Hash()})
			sys::hashCombine(seed, core::hashBytes(&part, sizeof(part)));
		return seed;
	}

	// The used data's own equality also tells whether the two used records are of one kind.
	bool FusedMethodCallData::CheckEquality(const BaseCommandData& other) const
	{
		if (other.GetDynamicType() != FUSED_METHOD_TYPE)
			return false;
		const auto& fused = static_cast<const FusedMethodCallData&>(other);
		return m_methodCallData.m_exceptionGuarded == fused.m_methodCallData.m_exceptionGuarded && m_pUsed->IsEqual(*fused.m_pUsed);
	}

	BaseCommandData::Destructor FusedMethodCallData::QueryDestructor() const
	{
		return &destroyFused;
	}
}
