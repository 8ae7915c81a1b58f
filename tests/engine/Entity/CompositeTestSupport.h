#pragma once
// A composite type for the suite: Gadget, with the attributes Level (int)
// and Speed (float), which records every hook it runs as "name:Hook".

#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "sdk/System/SharedPtr.h"

#include <functional>
#include <string>
#include <vector>

namespace vl::test::ecs
{
	std::vector<std::string>& compositeJournal();

	class Gadget final : public vl::ecs::BaseComposite
	{
	public:
		int level = 1;
		float speed = 2.0f;
		// Runs inside OnRun, after the entry is recorded.
		std::function<void(Gadget&)> onRun;

		Gadget() = default;
		Gadget(const Gadget&) = default;
		~Gadget() override { Record("Destroyed"); }

		static sys::SharedPtr<Gadget> Make(const char16_t* name);
		const vl::ecs::CompositeDeclaration& GetDeclaration() const override;
		static const vl::ecs::CompositeDeclaration& Declaration();
		using BaseComposite::Destroy;

	private:
		void Record(const char* hook) const;
		sys::SharedPtr<vl::ecs::BaseComposite> OnClone() const override;
		std::uint16_t QuerySubType() const override { return 7; }
		void OnInit(const game::SceneContext&, std::uint8_t) override { Record("Init"); }
		void OnPrepareStart() override { Record("PrepareStart"); }
		void OnStart() override { Record("Start"); }
		void OnRun(float) override;
		void OnBeginRemove() override { Record("BeginRemove"); }
		void OnRequestRemove() override { Record("RequestRemove"); }
		void OnRemove() override { Record("Remove"); }
		void OnEnd() override { Record("End"); }
	};

	// A declaration of the given name that makes Gadgets.
	class GadgetDeclaration final : public vl::ecs::CompositeDeclaration
	{
	public:
		explicit GadgetDeclaration(std::u16string name);

	private:
		sys::SharedPtr<vl::ecs::BaseComposite> OnCreateComposite() const override;
		bool QueryAbstract() const override { return false; }
	};
}
