#pragma once
// The parts of a prefab: one prefab component per registered prefab component
// type, each adding its data and behaviour when entities are made from the
// prefab, and the IO object of each type that creates, loads, saves and
// unloads it. PrefabComponent<T> gives T its one-byte type id, the index of
// T's slot in every prefab.

#include "engine/Core/TypeSupplier.h"
#include "sdk/System/Pointer.h"

#include <cstdint>

namespace vl::core
{
	enum class ClassUsage : std::uint8_t;
}
namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}
namespace vl::yaml
{
	class InDoc;
	class MapNode;
}

namespace vl::ecs
{
	class Entity;
	class Prefab;
	struct PrefabEntityCreateParams;
	struct PrefabEntityCreateDirectParams;

	class BasePrefabComponent
	{
	public:
		static constexpr std::uint8_t INVALID_TYPE = 255;

		BasePrefabComponent() noexcept = default;
		BasePrefabComponent(const BasePrefabComponent&) noexcept = default;
		BasePrefabComponent& operator=(const BasePrefabComponent&) noexcept = default;
		// Virtual: a prefab frees its components as their own types.
		virtual ~BasePrefabComponent() = default;

		virtual void InitEntity(Entity&) {}
		virtual void ApplyEntity(Entity&) const {}
		virtual void OnLoad(Prefab&) {}
		virtual void OnCreate(const PrefabEntityCreateParams&) const {}
		virtual void OnCreateDirect(Entity&, PrefabEntityCreateDirectParams&) const {}
		virtual void OnPostLoad(Prefab&) {}
		virtual void OnUnload(Prefab&) {}
		virtual unsigned int CountComposites() const { return 0; }
		virtual unsigned int CountSpawnedEntities() const { return 0; }
		virtual void UsageChanged(core::ClassUsage) {}
		virtual bool IsAbstract() const { return false; }
	};

	template <class T>
	class PrefabComponent : public BasePrefabComponent
	{
	public:
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BasePrefabComponent>::GenerateNextTypeId();
			return type;
		}
		static void EnsureStaticType(std::uint8_t = 0) noexcept { (void)GetStaticType(); }

		// Every prefab holds one component of every registered type.
		template <class P = Prefab>
		static T& Get(P& prefab)
		{
			return static_cast<T&>(prefab.GetComponent(GetStaticType()));
		}
		template <class P = Prefab>
		static const T& Get(const P& prefab)
		{
			return static_cast<const T&>(prefab.GetComponent(GetStaticType()));
		}
	};

	// The IO interface of one prefab component type.
	class BasePrefabComponentIO
	{
	public:
		virtual ~BasePrefabComponentIO() = default;

		virtual sys::Pointer<BasePrefabComponent> CreateDefault(const Prefab& prefab) const = 0;
		virtual void PreLoadYAML(BasePrefabComponent& component, yaml::InDoc&& doc, const yaml::MapNode& node) = 0;
		virtual void LoadYAML(BasePrefabComponent& component, const yaml::MapNode& node) = 0;
		virtual void PreLoadBinary(BasePrefabComponent& component, file::InFileStream& stream) = 0;
		virtual void LoadBinary(BasePrefabComponent& component, file::InFileStream& stream) = 0;
		virtual void SaveYAML(yaml::MapNode& node, const BasePrefabComponent& component, const Prefab* parent) const = 0;
		virtual void PreSaveBinary(file::OutFileStream& stream, const BasePrefabComponent& component, const Prefab* parent) const = 0;
		virtual void SaveBinary(file::OutFileStream& stream, const BasePrefabComponent& component, const Prefab* parent) const = 0;
		virtual void Unload(Prefab& prefab) = 0;

	protected:
		BasePrefabComponentIO() noexcept = default;
		BasePrefabComponentIO(const BasePrefabComponentIO&) noexcept = default;
		BasePrefabComponentIO& operator=(const BasePrefabComponentIO&) noexcept = default;
	};

	// Turns the untyped IO operations into typed hooks of T.
	template <class T>
	class PrefabComponentIO : public BasePrefabComponentIO
	{
	public:
		static std::uint8_t GetStaticType() noexcept { return T::GetStaticType(); }
		static T& CastComponent(BasePrefabComponent& component) noexcept { return static_cast<T&>(component); }
		static const T& CastComponent(const BasePrefabComponent& component) noexcept { return static_cast<const T&>(component); }
		template <class P = Prefab>
		static T& GetComponent(P& prefab)
		{
			return T::Get(prefab);
		}
		template <class P = Prefab>
		static const T& GetComponent(const P& prefab)
		{
			return T::Get(prefab);
		}

		sys::Pointer<BasePrefabComponent> CreateDefault(const Prefab& prefab) const override { return OnCreateDefault(prefab); }
		void PreLoadYAML(BasePrefabComponent& component, yaml::InDoc&& doc, const yaml::MapNode& node) override
		{
			OnPreLoadYAML(CastComponent(component), static_cast<yaml::InDoc&&>(doc), node);
		}
		void LoadYAML(BasePrefabComponent& component, const yaml::MapNode& node) override { OnLoadYAML(CastComponent(component), node); }
		void PreLoadBinary(BasePrefabComponent& component, file::InFileStream& stream) override
		{
			OnPreLoadBinary(CastComponent(component), stream);
		}
		void LoadBinary(BasePrefabComponent& component, file::InFileStream& stream) override
		{
			OnLoadBinary(CastComponent(component), stream);
		}
		void SaveYAML(yaml::MapNode& node, const BasePrefabComponent& component, const Prefab* parent) const override
		{
			OnSaveYAML(node, CastComponent(component), parent);
		}
		void PreSaveBinary(file::OutFileStream& stream, const BasePrefabComponent& component, const Prefab* parent) const override
		{
			OnPreSaveBinary(stream, CastComponent(component), parent);
		}
		void SaveBinary(file::OutFileStream& stream, const BasePrefabComponent& component, const Prefab* parent) const override
		{
			OnSaveBinary(stream, CastComponent(component), parent);
		}
		void Unload(Prefab& prefab) override { OnUnload(GetComponent(prefab)); }

	protected:
		PrefabComponentIO() noexcept = default;
		PrefabComponentIO(const PrefabComponentIO&) noexcept = default;
		PrefabComponentIO& operator=(const PrefabComponentIO&) noexcept = default;

	private:
		virtual void OnLoadYAML(T&, const yaml::MapNode&) {}
		virtual void OnPreLoadYAML(T&, yaml::InDoc&&, const yaml::MapNode&) {}
		virtual void OnLoadBinary(T&, file::InFileStream&) {}
		virtual void OnPreLoadBinary(T&, file::InFileStream&) {}
		virtual sys::Pointer<T> OnCreateDefault(const Prefab& prefab) const = 0;
		virtual void OnSaveYAML(yaml::MapNode& node, const T& component, const Prefab* parent) const = 0;
		virtual void OnSaveBinary(file::OutFileStream& stream, const T& component, const Prefab* parent) const = 0;
		virtual void OnPreSaveBinary(file::OutFileStream&, const T&, const Prefab*) const {}
		virtual void OnUnload(T&) {}
	};
}
