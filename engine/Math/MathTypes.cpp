#include "engine/Math/MathTypes.h"

#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"

namespace vl::math
{
	template <>
	core::StructDeclaration Vector2<int>::GenerateStructDeclaration()
	{
		core::StructDeclaration::Entries entries;
		entries.EmplaceBack(core::makeStructEntry<&Vector2<int>::x>(u"X"));
		entries.EmplaceBack(core::makeStructEntry<&Vector2<int>::y>(u"Y"));
		return core::StructDeclaration(u"Vector2i", std::move(entries));
	}

	template <>
	core::StructDeclaration Rect<int>::GenerateStructDeclaration()
	{
		core::StructDeclaration::Entries entries;
		entries.EmplaceBack(core::makeStructEntry<&Rect<int>::x>(u"X"));
		entries.EmplaceBack(core::makeStructEntry<&Rect<int>::y>(u"Y"));
		entries.EmplaceBack(core::makeStructEntry<&Rect<int>::width>(u"Width"));
		entries.EmplaceBack(core::makeStructEntry<&Rect<int>::height>(u"Height"));
		return core::StructDeclaration(u"Recti", std::move(entries));
	}

	core::StructDeclaration Vector3::GenerateStructDeclaration()
	{
		core::StructDeclaration::Entries entries;
		entries.EmplaceBack(core::makeStructEntry<&Vector3::x>(u"X"));
		entries.EmplaceBack(core::makeStructEntry<&Vector3::y>(u"Y"));
		entries.EmplaceBack(core::makeStructEntry<&Vector3::z>(u"Z"));
		return core::StructDeclaration(u"Vector3", std::move(entries));
	}

	void registerMathTypes()
	{
		static const bool registered = []
		{
			core::StructRegistry::Register<Vector2<int>>();
			core::StructRegistry::Register<Rect<int>>();
			return true;
		}();
		(void)registered;
	}
}
