#pragma once
// The composite whose type is a script class (a composite class): its
// attributes are the class's variables, each composite holding its own
// values, made from the variables' values when the composite is made.
// Running the class's constructors and triggers is not part of it yet.

#include "engine/Core/Variable.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	class Instance;
}

namespace vl::ecs
{
	class CompositeClass;
	class EventCompositeDeclaration;

	class EventComposite final : public BaseComposite
	{
	public:
		using Values = sys::Vector<core::Variable, std::uint8_t>;

		EventComposite(const event::Instance& instance, const EventCompositeDeclaration& declaration);
		EventComposite(const EventComposite& other);

		const CompositeDeclaration& GetDeclaration() const override;
		const Values& GetValues() const noexcept { return m_vValues; }
		Values& GetValues() noexcept { return m_vValues; }

	private:
		sys::SharedPtr<BaseComposite> OnClone() const override;
		std::uint16_t QuerySubType() const override;
		void OnInit(const game::SceneContext&, std::uint8_t) override {}
		void OnRun(float) override {}

		const EventCompositeDeclaration* m_pDeclaration;
		Values m_vValues;
	};

	// The declaration of a composite class's composites: named after the
	// class's asset, one attribute per variable of the class, in order.
	class EventCompositeDeclaration final : public CompositeDeclaration
	{
	public:
		explicit EventCompositeDeclaration(const CompositeClass& compositeClass);

		const CompositeClass& GetClass() const noexcept { return *m_pClass; }
		// An unloaded class leaves its declaration without attributes.
		void ClearEntries() noexcept { UpdateEntries({}); }

	private:
		sys::SharedPtr<BaseComposite> OnCreateComposite() const override;
		bool QueryAbstract() const override;

		const CompositeClass* m_pClass;
	};
}
