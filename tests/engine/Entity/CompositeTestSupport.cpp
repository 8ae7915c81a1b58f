#include "tests/engine/Entity/CompositeTestSupport.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Variable.h"
#include "sdk/System/StringConversion.h"

namespace vl::test::ecs
{
	namespace
	{
		template <class V>
		vl::ecs::CompositeDeclaration::Entry::AttributeTypeParam attribute(V defaultValue, V Gadget::* member)
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<Gadget, V>>;
			return {core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(V(defaultValue))),
				sys::makePointer<core::AttributePolymorphicFunctions<vl::ecs::BaseComposite, Inner>>(Inner(member))};
		}

		vl::ecs::CompositeDeclaration::Entries gadgetEntries()
		{
			vl::ecs::CompositeDeclaration::Entries entries;
			entries.EmplaceBack(u"Level", attribute(1, &Gadget::level));
			entries.EmplaceBack(u"Speed", attribute(2.0f, &Gadget::speed));
			return entries;
		}
	}

	std::vector<std::string>& compositeJournal()
	{
		static std::vector<std::string> journal;
		return journal;
	}

	sys::SharedPtr<Gadget> Gadget::Make(const char16_t* name)
	{
		sys::SharedPtr<Gadget> gadget(new Gadget());
		gadget->SetName(name);
		return gadget;
	}

	const vl::ecs::CompositeDeclaration& Gadget::Declaration()
	{
		static const GadgetDeclaration declaration(u"Gadget");
		return declaration;
	}

	const vl::ecs::CompositeDeclaration& Gadget::GetDeclaration() const
	{
		return Declaration();
	}

	void Gadget::Record(const char* hook) const
	{
		compositeJournal().push_back(sys::toUtf8(GetName()) + ":" + hook);
	}

	sys::SharedPtr<vl::ecs::BaseComposite> Gadget::OnClone() const
	{
		return sys::SharedPtr<vl::ecs::BaseComposite>(new Gadget(*this));
	}

	void Gadget::OnRun(float)
	{
		Record("Run");
		if (onRun)
			onRun(*this);
	}

	GadgetDeclaration::GadgetDeclaration(std::u16string name) : CompositeDeclaration(std::move(name), gadgetEntries()) {}

	sys::SharedPtr<vl::ecs::BaseComposite> GadgetDeclaration::OnCreateComposite() const
	{
		return sys::SharedPtr<vl::ecs::BaseComposite>(new Gadget());
	}
}
