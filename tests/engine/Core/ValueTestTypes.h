#pragma once
// Reflected types of the value form tests (text, YAML, binary, conversion):
// object kinds keyed by text (with sub-types and a self object), by integer
// and by float; a two-byte enum; flat structs, a struct of every single kind
// and a struct with array and struct members. Also a capture of the error
// and warning lines written under "CORE".

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/NativeType.h"
#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Math/MathTypes.h"
#include "engine/System/ModuleLog.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include "tests/support/LogCapture.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vl::test
{
	// Objects named by text; "self" is the kind's self object.
	struct Item
	{
		std::u16string name;
		std::uint16_t subType = core::NO_SUB_TYPE;
		// Validate fails for items that were never loaded.
		bool loaded = true;

		std::uint16_t GetDynamicSubType() const { return subType; }
		bool IsLoaded() const { return loaded; }
	};

	inline std::vector<Item*>& items()
	{
		static std::vector<Item*> s_items;
		return s_items;
	}

	class ItemAccessor : public core::ObjectAccessor<std::u16string, Item, ItemAccessor>
	{
	protected:
		std::u16string OnGetKey(const Item& item) const override { return item.name; }
		Item* OnGetObject(sys::WStringView key, const core::VariableParseContext&) const override
		{
			for (Item* item : items())
				if (sys::WStringView(item->name) == key)
					return item;
			return nullptr;
		}
		std::u16string OnDisplayStringFromObject(const Item& item) const override { return u"Item " + item.name; }
	};

	// Objects numbered by an integer key.
	struct Slot
	{
		std::int32_t number = 0;
	};

	inline std::vector<Slot*>& slots()
	{
		static std::vector<Slot*> s_slots;
		return s_slots;
	}

	class SlotAccessor : public core::ObjectAccessor<std::int32_t, Slot, SlotAccessor>
	{
	protected:
		std::int32_t OnGetKey(const Slot& slot) const override { return slot.number; }
		Slot* OnGetObject(std::int32_t key, const core::VariableParseContext&) const override
		{
			for (Slot* slot : slots())
				if (slot->number == key)
					return slot;
			return nullptr;
		}
		std::u16string OnDisplayStringFromObject(const Slot&) const override { return u"Slot"; }
	};

	// Objects at a time given by a float key.
	struct Moment
	{
		float time = 0.0f;
	};

	inline std::vector<Moment*>& moments()
	{
		static std::vector<Moment*> s_moments;
		return s_moments;
	}

	class MomentAccessor : public core::ObjectAccessor<float, Moment, MomentAccessor>
	{
	protected:
		float OnGetKey(const Moment& moment) const override { return moment.time; }
		Moment* OnGetObject(float key, const core::VariableParseContext&) const override
		{
			for (Moment* moment : moments())
				if (moment->time == key)
					return moment;
			return nullptr;
		}
		std::u16string OnDisplayStringFromObject(const Moment&) const override { return u"Moment"; }
	};

	// A kind without accessor.
	struct Anonymous
	{
	};

	enum class Mood : std::uint16_t
	{
		Calm = 0,
		Angry = 3,
		Joyful = 7,
	};

	// Flat: written in flow style.
	struct Point
	{
		float x = 0.0f;
		std::int32_t y = 0;

		friend bool operator==(const Point&, const Point&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Point::x>(u"X"));
			entries.EmplaceBack(core::makeStructEntry<&Point::y>(u"Y"));
			return core::StructDeclaration(u"VTPoint", std::move(entries));
		}
	};

	// Flat, with a string: flow style unless the text holds a comma or a line feed.
	struct Label
	{
		using IsTriviallyRelocatable = std::true_type;

		core::String text;
		std::uint8_t weight = 0;
		bool visible = false;

		friend bool operator==(const Label&, const Label&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Label::text>(u"Text"));
			entries.EmplaceBack(core::makeStructEntry<&Label::weight>(u"Weight"));
			entries.EmplaceBack(core::makeStructEntry<&Label::visible>(u"Visible"));
			return core::StructDeclaration(u"VTLabel", std::move(entries));
		}
	};

	// Every single kind, a nested struct among them; no arrays, so its storage
	// text reads back.
	struct Record
	{
		using IsTriviallyRelocatable = std::true_type;

		Point corner;
		Mood mood = Mood::Calm;
		Item* item = nullptr;
		core::String name;
		bool flag = false;
		std::uint8_t level = 0;

		friend bool operator==(const Record&, const Record&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Record::corner>(u"Corner"));
			entries.EmplaceBack(core::makeStructEntry<&Record::mood>(u"Mood"));
			entries.EmplaceBack(core::makeStructEntry<&Record::item>(u"Item"));
			entries.EmplaceBack(core::makeStructEntry<&Record::name>(u"Name"));
			entries.EmplaceBack(core::makeStructEntry<&Record::flag>(u"Flag"));
			entries.EmplaceBack(core::makeStructEntry<&Record::level>(u"Level"));
			return core::StructDeclaration(u"VTRecord", std::move(entries));
		}
	};

	// Array and struct members: written in block style.
	struct Bag
	{
		using IsTriviallyRelocatable = std::true_type;

		sys::Vector<std::int32_t, std::uint32_t> counts;
		Label label;
		sys::Vector<core::String, std::uint32_t> tags;

		friend bool operator==(const Bag& a, const Bag& b)
		{
			if (!(a.label == b.label) || a.counts.Size() != b.counts.Size() || a.tags.Size() != b.tags.Size())
				return false;
			for (std::uint32_t i = 0; i < a.counts.Size(); ++i)
				if (a.counts[i] != b.counts[i])
					return false;
			for (std::uint32_t i = 0; i < a.tags.Size(); ++i)
				if (!(a.tags[i] == b.tags[i]))
					return false;
			return true;
		}
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Bag::counts>(u"Counts"));
			entries.EmplaceBack(core::makeStructEntry<&Bag::label>(u"Label"));
			entries.EmplaceBack(core::makeStructEntry<&Bag::tags>(u"Tags"));
			return core::StructDeclaration(u"VTBag", std::move(entries));
		}
	};

	struct ValueTypes
	{
		std::uint8_t item, slot, moment, anonymous;
		std::uint16_t weapon, sword, potion;
		std::uint8_t mood;
	};

	// Registers every type above (and the math structs) once per process.
	inline const ValueTypes& registerValueTestTypes()
	{
		static const ValueTypes types = []
		{
			// The names the core package gives the plain kinds.
			for (const auto& [name, kind] : {std::pair{u"Bool", core::VariableType::Bool}, std::pair{u"Float", core::VariableType::Float},
											 std::pair{u"Int", core::VariableType::Int}, std::pair{u"String", core::VariableType::String},
											 std::pair{u"Byte", core::VariableType::Byte}})
				core::BaseTypeRegistry::RegisterType(name, core::TypeId(kind));
			math::registerMathTypes();
			core::ObjectRegistry::RegisterType<Item>(u"VTItem", true, sys::Pointer<Item>(new Item{u"self"}),
													 sys::Pointer<core::ObjectAccessorBase>(new ItemAccessor()));
			core::ObjectRegistry::RegisterType<Slot>(u"VTSlot", false, {}, sys::Pointer<core::ObjectAccessorBase>(new SlotAccessor()));
			core::ObjectRegistry::RegisterType<Moment>(u"VTMoment", false, {}, sys::Pointer<core::ObjectAccessorBase>(new MomentAccessor()));
			core::ObjectRegistry::RegisterType<Anonymous>(u"VTAnonymous");
			ValueTypes result;
			result.item = core::ObjectHelper<Item>::GetStaticType();
			result.slot = core::ObjectHelper<Slot>::GetStaticType();
			result.moment = core::ObjectHelper<Moment>::GetStaticType();
			result.anonymous = core::ObjectHelper<Anonymous>::GetStaticType();
			result.weapon = core::ObjectRegistry::RegisterSubType<Item>(u"Weapon", u"", core::ClassUsage::Abstract, u"Weapon");
			result.sword = core::ObjectRegistry::RegisterSubType<Item>(u"Sword", u"Weapon", core::ClassUsage::Final, u"Sword");
			result.potion = core::ObjectRegistry::RegisterSubType<Item>(u"Potion", u"", core::ClassUsage::Default, u"Potion");
			core::EnumRegistry::RegisterEnum<Mood>(u"VTMood", {{u"Calm", Mood::Calm}, {u"Angry", Mood::Angry}, {u"Joyful", Mood::Joyful}});
			result.mood = core::EnumHelper<Mood>::GetStaticType();
			core::StructRegistry::Register<Point>();
			core::StructRegistry::Register<Label>();
			core::StructRegistry::Register<Record>();
			core::StructRegistry::Register<Bag>();

			static Item sword{u"Blade, long", result.sword};
			static Item potion{u"Potion", result.potion};
			static Item broken{u"Broken", core::NO_SUB_TYPE, false};
			items() = {&sword, &potion, &broken};
			static Slot first{1}, negative{-12};
			slots() = {&first, &negative};
			static Moment noon{12.5f};
			moments() = {&noon};
			return result;
		}();
		return types;
	}

	inline Item* findItem(sys::WStringView name)
	{
		for (Item* item : items())
			if (sys::WStringView(item->name) == name)
				return item;
		return nullptr;
	}

	template <class T>
	core::Variable value(T native)
	{
		return core::Variable::FromValue(std::move(native));
	}

	// A variable of the item kind, typed with the sub-type, holding the item of
	// that name: "SELF" is the kind's self object, an empty name the null reference.
	inline core::Variable itemVariable(sys::WStringView name, std::uint16_t subType = core::NO_SUB_TYPE)
	{
		const std::uint8_t kind = registerValueTestTypes().item;
		core::Variable result(core::TypeId(core::VariableType::Object, kind, false, subType));
		void* object = name == u"SELF" ? core::ObjectRegistry::GetSelfObject(kind) : name.IsEmpty() ? nullptr : findItem(name);
		core::Object(object, core::SpecificType(kind)).CopyToPointer(result.GetDataPointer());
		return result;
	}

	// The lines logged while the object lives, as "MODULE Level: message".
	class LoggedLines : public LogCapture
	{
	public:
		std::vector<std::string> Lines() const
		{
			std::vector<std::string> lines;
			for (const LoggedEntry& entry : Entries())
				lines.push_back(entry.module + " " + sys::BaseModuleLog::TypeToString(entry.type).ToString() + " " + entry.message);
			return lines;
		}
	};
}
