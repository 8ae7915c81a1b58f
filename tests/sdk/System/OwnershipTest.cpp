#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Optional.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vl::sys;

namespace
{
	struct Base
	{
		static inline int s_destroyed = 0;
		virtual ~Base() { ++s_destroyed; }
	};

	struct Derived : Base
	{
		static inline int s_derivedDestroyed = 0;
		~Derived() override { ++s_derivedDestroyed; }
	};

	struct Asset
	{
		static inline int s_deleted = 0;
		std::uint16_t m_refCount = 0;
		virtual ~Asset() { ++s_deleted; }
	};

	struct TextureAsset : Asset
	{
		static inline int s_textureDeleted = 0;
		~TextureAsset() override { ++s_textureDeleted; }
	};
}

TEST(Pointer, OwnsDeletesThroughVirtualDestructorAndExtracts)
{
	Base::s_destroyed = Derived::s_derivedDestroyed = 0;
	{
		Pointer<Base> pointer = makePointer<Derived>();
		EXPECT_TRUE(pointer.IsValid());
		Pointer<Base> other = std::move(pointer);
		EXPECT_FALSE(pointer);
		other = makePointer<Derived>();
		EXPECT_EQ(Derived::s_derivedDestroyed, 1);
	}
	EXPECT_EQ(Derived::s_derivedDestroyed, 2);

	Pointer<Base> owner(new Base);
	Base* raw = owner.Extract();
	EXPECT_FALSE(owner);
	EXPECT_EQ(Base::s_destroyed, 2);
	delete raw;

	Pointer<char[]> text(new char[4]{'a', 'b', 'c', 0});
	EXPECT_EQ(std::string(text.Get()), "abc");
}

// g++ 12 at -O2 follows the self-move below into a release that cannot happen
// (the pointers are equal) and warns of a use after free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
TEST(SharedPtr, CountsInsideTheObject)
{
	Asset::s_deleted = TextureAsset::s_textureDeleted = 0;
	SharedPtr<Asset> first(new TextureAsset);
	EXPECT_EQ(first->m_refCount, 1);
	{
		SharedPtr<Asset> second = first;
		EXPECT_EQ(first->m_refCount, 2);
		second = first;
		EXPECT_EQ(first->m_refCount, 2) << "assigning the same object changes nothing";
		SharedPtr<Asset>& alias = second;
		second = alias;
		EXPECT_EQ(first->m_refCount, 2) << "self-assignment changes nothing";
		second = std::move(alias);
		EXPECT_EQ(first->m_refCount, 2);
	}
	EXPECT_EQ(first->m_refCount, 1);

	Asset* extracted = first.Extract();
	EXPECT_EQ(Asset::s_deleted, 0) << "an extracted reference keeps the object";
	RefCounter<Asset>::Release(extracted);
	EXPECT_EQ(TextureAsset::s_textureDeleted, 1) << "the last release deletes through the virtual destructor";
	EXPECT_EQ(Asset::s_deleted, 1);
}
#pragma GCC diagnostic pop

TEST(Optionals, SentinelsAndExpected)
{
	SmallOpt<std::uint32_t, 4294967295u> none(4294967295u);
	EXPECT_FALSE(none.HasValue());
	SmallOpt<std::uint32_t, 4294967295u> some(4);
	EXPECT_EQ(*some, 4u);

	BoolSmallOpt flag;
	EXPECT_FALSE(flag.HasValue());
	flag = false;
	EXPECT_TRUE(flag.HasValue());
	EXPECT_FALSE(flag.GetValue());

	Expected<int, std::u16string> value(5);
	EXPECT_TRUE(value.HasValue());
	EXPECT_EQ(*value, 5);
	Expected<int, std::u16string> error = makeUnexpected(std::u16string(u"a rather long message that is on the heap"));
	EXPECT_FALSE(error);
	EXPECT_EQ(error.GetError(), u"a rather long message that is on the heap");
	value = error;
	EXPECT_FALSE(value.HasValue());
}

TEST(FunctionRef, CallsWithoutOwningAndCallSafeOnEmpty)
{
	int total = 0;
	auto add = [&total](int amount) { total += amount; return total; };
	FunctionRef<int(int)> ref(add);
	EXPECT_EQ(ref(3), 3);
	EXPECT_EQ(ref.Call(4), 7);

	FunctionRef<std::optional<int>(int)> empty;
	EXPECT_FALSE(empty.IsValid());
	EXPECT_FALSE(empty.CallSafe(1).has_value());

	struct Counter
	{
		int count = 0;
		void Add(int amount) { count += amount; }
	} counter;
	auto bound = FunctionRef<void(int)>::Bind<&Counter::Add>(&counter);
	bound(5);
	EXPECT_EQ(counter.count, 5);
	EXPECT_EQ(bound, (FunctionRef<void(int)>::Bind<&Counter::Add>(&counter)));
}

namespace
{
	int s_framesAlive = 0;

	struct FrameGuard
	{
		FrameGuard() { ++s_framesAlive; }
		~FrameGuard() { --s_framesAlive; }
	};

	Generator<int> countTo(int n)
	{
		FrameGuard guard;
		for (int i = 1; i <= n; ++i)
			co_yield i;
	}

	Generator<std::string> failAfterOne()
	{
		co_yield std::string("first");
		throw std::runtime_error("broken sequence");
	}
}

TEST(Generator, YieldsLazilyFreesEarlyAndRethrows)
{
	std::vector<int> values;
	for (int value : countTo(4))
		values.push_back(value);
	EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4}));
	EXPECT_EQ(s_framesAlive, 0);

	{
		Generator<int> generator = countTo(100);
		auto it = generator.begin();
		EXPECT_EQ(*it, 1);
		EXPECT_EQ(s_framesAlive, 1);
	}
	EXPECT_EQ(s_framesAlive, 0) << "abandoning the sequence frees the frame";

	Generator<std::string> failing = failAfterOne();
	auto it = failing.begin();
	EXPECT_EQ(*it, "first");
	EXPECT_THROW(++it, std::runtime_error);

	SizedGenerator<int, std::uint8_t> sized(countTo(3), 3);
	int sum = 0;
	for (int value : sized)
		sum += value;
	EXPECT_EQ(sum, 6);
	EXPECT_EQ(sized.Size(), 3);
}
