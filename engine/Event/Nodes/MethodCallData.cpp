#include "engine/Event/Nodes/MethodCallData.h"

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
				return m_innerPart ? fused.GetInnerData() : static_cast<BaseCommandData&>(fused.GetMethodCallData());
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

	FusedMethodCallData::FusedMethodCallData(sys::Pointer<BaseCommandData> inner, const CommandDataDeclaration& declaration) noexcept
		: m_methodCallData(), m_pInner(std::move(inner)), m_declaration(declaration)
	{
	}

	FusedMethodCallData::FusedMethodCallData(const FusedMethodCallData& other)
		: BaseCommandData(other), m_methodCallData(other.m_methodCallData), m_pInner(other.m_pInner->Clone()), m_declaration(other.m_declaration)
	{
	}

	FusedMethodCallData::~FusedMethodCallData() = default;

	CommandDataDeclaration FusedMethodCallData::GenerateDeclaration(const CommandDataDeclaration& inner)
	{
		CommandDataDeclaration::Entries entries;
		appendFused(entries, MethodCallData::GetStaticDeclaration(), false);
		appendFused(entries, inner, true);
		std::u16string name(u"MethodCall: ");
		name += inner.GetName().Std();
		return CommandDataDeclaration(std::move(name), std::move(entries), false, true);
	}

	std::uint8_t FusedMethodCallData::GetDynamicType() const
	{
		static const std::uint8_t s_type = core::TypeSupplier<BaseCommandData, unsigned char>::GenerateNextTypeId();
		return s_type;
	}

	sys::Pointer<BaseCommandData> FusedMethodCallData::OnCopy() const
	{
		return sys::Pointer<BaseCommandData>(new FusedMethodCallData(*this));
	}

	BaseCommandData& FusedMethodCallData::OnEmplace(void* buffer) const
	{
		return *new (buffer) FusedMethodCallData(*this);
	}

	std::uint64_t FusedMethodCallData::CalculateHash() const
	{
		return m_declaration.HashValues(*this);
	}

	bool FusedMethodCallData::CheckEquality(const BaseCommandData& other) const
	{
		return other.GetDynamicType() == GetDynamicType() && &other.GetDeclaration() == &m_declaration && m_declaration.AreEqual(*this, other);
	}

	BaseCommandData::Destructor FusedMethodCallData::QueryDestructor() const
	{
		return &destroyFused;
	}
}
