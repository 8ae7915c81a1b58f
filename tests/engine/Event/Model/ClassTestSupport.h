#pragma once
// Script classes for the class model tests: assets that carry only their
// identity, and a world that registers the block tree and destroys the
// classes it made in reverse order.

#include "tests/engine/Event/Model/ClassTestAsset.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "sdk/System/Format.h"
#include "sdk/System/Pointer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	class ClassWorld : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Registry::RegisterScope(GLOBAL_SCOPE);
			Registry::RegisterBlock(u"", u"");
			Registry::RegisterBlock(u"Game", u"");
			Registry::RegisterBlock(u"Scene_CW1", u"Game");
			registerScriptClassEnums();
		}

		// Other suites list the children of "Game".
		static void TearDownTestSuite() { Registry::UnregisterBlock(u"Scene_CW1"); }

		void TearDown() override
		{
			while (!m_vClasses.empty())
				m_vClasses.pop_back();
		}

		// A class of the asset "{block}\{folder}\{name}"; the UID counts up from 0x1000.
		Instance& MakeClass(std::u16string name, Instance* base = nullptr, std::u16string block = u"Game", std::u16string folder = u"Scripts",
			core::SpecificType owner = core::SpecificType(core::NO_SPECIFIC_TYPE))
		{
			static std::uint64_t s_nextUID = 0x1000;
			auto* asset = new ClassTestAsset(name, sys::format(u"{}\\{}\\{}.vasset2", block, folder, name), s_nextUID++);
			sys::Pointer<Instance> instance = Instance::Create(*asset, owner);
			if (base)
				instance->SetBase(base);
			m_vClasses.push_back(std::move(instance));
			return *m_vClasses.back();
		}

		// Destroys a class made here before the others.
		void DestroyClass(const Instance& instance)
		{
			for (auto it = m_vClasses.begin(); it != m_vClasses.end(); ++it)
				if (it->Get() == &instance)
				{
					m_vClasses.erase(it);
					return;
				}
		}

		static Variable& AddClassVariable(Instance& instance, std::u16string name, core::TypeId type,
			Visibility visibility = Visibility::Public)
		{
			return instance.AddVariable(sys::Pointer<Variable>(new Variable(std::move(name), type, visibility, instance)));
		}

		std::vector<sys::Pointer<Instance>> m_vClasses;
	};

	// Counts a member's notifications.
	struct DirtyCounter
	{
		int count = 0;
		void Count() { ++count; }
		core::Action<> Action() { return core::Action<>::Bind<&DirtyCounter::Count>(this); }
	};
}
