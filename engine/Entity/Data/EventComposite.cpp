#include "engine/Entity/Data/EventComposite.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/ValueOperations.h"
#include "sdk/System/Exception.h"
#include "engine/Entity/Data/CompositeClass.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Variable.h"

#include <utility>

namespace vl::ecs
{
	namespace
	{
		// One variable of the class: the composite's own value at the index.
		class EventCompositeValueFunctions final : public core::AttributeFunctions<BaseComposite>
		{
		public:
			EventCompositeValueFunctions(core::TypeId type, std::uint8_t index) noexcept : m_type(type), m_index(index) {}

			sys::Pointer<AttributeFunctions> CloneFunction() const override { return sys::makePointer<EventCompositeValueFunctions>(m_type, m_index); }
			core::TypeId GetTypeId() const override { return m_type; }
			core::AttributeOffset GetOffset() const override { return {}; }
			bool CanBeReference() const override { return true; }
			bool CanReadAsReference() const override { return true; }
			core::AttributeSetter MakeSetter() const override
			{
				return [index = m_index](void* object, const void* value)
				{
					core::Variable& stored = valueOf(*static_cast<BaseComposite*>(object), index);
					core::impl::copyValue(stored.GetTypeId(), stored.GetDataPointer(), value);
				};
			}
			core::AttributeGetter MakeGetter(core::VariableGetterMode mode) const override
			{
				return [index = m_index, mode](const void* object, void* destination)
				{
					const core::Variable& stored = valueOf(*static_cast<const BaseComposite*>(object), index);
					if (mode == core::VariableGetterMode::Reference)
						*static_cast<const void**>(destination) = stored.GetDataPointer();
					else if (mode == core::VariableGetterMode::Init)
						core::impl::initCopyValue(stored.GetTypeId(), destination, stored.GetDataPointer());
					else
						core::impl::copyValue(stored.GetTypeId(), destination, stored.GetDataPointer());
				};
			}
			core::AttributeCopy MakeCopy() const override
			{
				return [index = m_index](void* destination, const void* source)
				{ valueOf(*static_cast<BaseComposite*>(destination), index) = valueOf(*static_cast<const BaseComposite*>(source), index); };
			}
			void SetValue(BaseComposite& object, const BaseComposite& source) const override { valueOf(object, m_index) = valueOf(source, m_index); }
			void SetValue(BaseComposite& object, core::Variable&& value) const override { SetValue(object, value.ToView()); }
			void SetValue(BaseComposite& object, core::ConstVariableView value) const override
			{
				if (value.GetTypeId() != m_type)
					throw VLRuntimeError("The value does not have the type of the composite's variable.");
				valueOf(object, m_index) = core::Variable(value);
			}
			core::Variable GetValue(const BaseComposite& object) const override { return valueOf(object, m_index); }
			core::ConstVariableView GetReference(const BaseComposite& object) const override { return valueOf(object, m_index).ToView(); }
			core::VariableView GetReference(BaseComposite& object) const override { return valueOf(object, m_index).ToView(); }
			bool AreEqual(const BaseComposite& a, const BaseComposite& b) const override { return valueOf(a, m_index) == valueOf(b, m_index); }
			bool IsEqual(const BaseComposite& object, core::ConstVariableView value) const override
			{
				return value.GetTypeId() == m_type && valueOf(object, m_index).ToView().AreValuesEqual(value);
			}

		private:
			static core::Variable& valueOf(BaseComposite& composite, std::uint8_t index)
			{
				return static_cast<EventComposite&>(composite).GetValues()[index];
			}
			static const core::Variable& valueOf(const BaseComposite& composite, std::uint8_t index)
			{
				return static_cast<const EventComposite&>(composite).GetValues()[index];
			}

			core::TypeId m_type;
			std::uint8_t m_index;
		};

		CompositeDeclaration::Entries makeVariableEntries(const event::Instance* instance)
		{
			CompositeDeclaration::Entries entries;
			if (!instance)
				return entries;
			std::uint8_t index = 0;
			for (const sys::Pointer<event::Variable>& variable : instance->GetVariables())
			{
				entries.EmplaceBack(std::u16string(variable->GetName()),
					CompositeDeclaration::Entry::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable(variable->GetVariable())),
						sys::makePointer<EventCompositeValueFunctions>(variable->GetTypeId(), index)});
				++index;
			}
			return entries;
		}
	}

	EventComposite::EventComposite(const event::Instance& instance, const EventCompositeDeclaration& declaration)
		: m_pDeclaration(&declaration)
	{
		SetName(std::u16string(declaration.GetName()));
		for (const sys::Pointer<event::Variable>& variable : instance.GetVariables())
			m_vValues.EmplaceBack(variable->GetVariable());
	}

	EventComposite::EventComposite(const EventComposite& other) = default;

	const CompositeDeclaration& EventComposite::GetDeclaration() const { return *m_pDeclaration; }

	sys::SharedPtr<BaseComposite> EventComposite::OnClone() const { return sys::SharedPtr<BaseComposite>(new EventComposite(*this)); }

	std::uint16_t EventComposite::QuerySubType() const { return m_pDeclaration->GetClass().GetSubType(); }

	EventCompositeDeclaration::EventCompositeDeclaration(const CompositeClass& compositeClass)
		: CompositeDeclaration(std::u16string(compositeClass.GetName()), makeVariableEntries(compositeClass.TryGetInstance())),
		  m_pClass(&compositeClass)
	{
	}

	sys::SharedPtr<BaseComposite> EventCompositeDeclaration::OnCreateComposite() const { return m_pClass->CreateComposite(); }

	bool EventCompositeDeclaration::QueryAbstract() const { return m_pClass->IsAbstract(); }
}
