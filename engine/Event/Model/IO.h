#pragma once
// The text form of script classes: one YAML map per class holding its
// variables, main and static unit, methods, macros, custom triggers and
// delegates. Reading runs in two phases: the declarations of a class are
// read at once, its unit bodies only when HandleFinishLoading runs (after a
// whole block is declared), so bodies may refer to any class of the block.

#include "engine/Core/Signal.h"
#include "engine/Event/Model/AttributeContainer.h"
#include "engine/Event/Model/InstanceObject.h"
#include "engine/YAML/Doc.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::yaml
{
	class MapNode;
}

namespace vl::event
{
	class BaseMethod;
	class Instance;
	class Macro;
	class Method;
	enum class MethodType : std::uint8_t;

	class IO
	{
	public:
		// Called with a class whose document had to be changed while it was read.
		struct InstanceChangedHook
		{
			void* user = nullptr;
			void (*function)(void*, Instance&) = nullptr;
		};

		IO() noexcept = default;
		IO(const IO&) = delete;
		IO& operator=(const IO&) = delete;
		~IO();

		void SetContext(const core::BaseContext& context) noexcept { m_context = &context; }
		const core::BaseContext* GetContext() const noexcept { return m_context; }
		void SetInstanceChangedHook(InstanceChangedHook hook) noexcept { m_onInstanceChanged = hook; }

		// First phase of a whole document (root key "Event"). A malformed
		// document throws vl::file::FileException naming the class's asset;
		// nothing of it stays pending then.
		void LoadData(Instance& instance, sys::StringView text);
		// First phase of a class map inside a document that is taken over.
		void LoadYAML(Instance& instance, yaml::InDoc&& document, const yaml::MapNode& classMap);
		// Second phase of every pending document, in the order queued.
		void HandleFinishLoading();
		// Drops the class's pending load (the class is going away).
		void DropPendingLoad(const Instance& instance) noexcept;
		bool HasPendingLoad(const Instance& instance) const noexcept;

		std::string SaveData(const Instance& instance) const;
		void SaveYAML(yaml::MapNode& classMap, const Instance& instance) const;

		core::Signal<>& OnFinishLoading() noexcept { return m_onFinishLoading; }

	private:
		struct PendingLoad
		{
			yaml::InDoc document;
			const yaml::MapNode* classMap = nullptr;
			Instance* instance = nullptr;
			std::vector<std::pair<const yaml::MapNode*, Method*>> methods;
			std::vector<std::pair<const yaml::MapNode*, Macro*>> macros;
		};

		void ParseInstanceDeclaration(Instance& instance, const yaml::MapNode& classMap, PendingLoad& pending) const;
		void ParseInstanceProperties(Instance& instance, const yaml::MapNode& classMap) const;
		void ParseInstance(Instance& instance, const PendingLoad& pending) const;
		Method& ParseMethodDeclaration(Instance& instance, const yaml::MapNode& map, std::u16string&& name) const;
		static Macro& ParseMacroDeclaration(Instance& instance, const yaml::MapNode& map, std::u16string&& name);
		void SaveMethodWithDeclaration(yaml::MapNode& map, const Method& method) const;
		void SaveMacroWithDeclaration(yaml::MapNode& map, const Macro& macro) const;
		void SaveInstance(yaml::MapNode& classMap, const Instance& instance) const;
		void NotifyChanged(Instance& instance) const;

		core::Signal<> m_onFinishLoading;
		InstanceChangedHook m_onInstanceChanged;
		sys::Vector<sys::Pointer<PendingLoad>, std::uint64_t> m_vPendingLoads;
		const core::BaseContext* m_context = nullptr;
	};

	namespace impl
	{
		Visibility readVisibility(const yaml::MapNode& map, sys::WStringView objectName, bool inheritable);
		void writeVisibility(Visibility visibility, yaml::MapNode& map);
		AttributeContainer::Attributes readAttributes(const yaml::MapNode& map, bool referenceFlag);
		MethodType readMethodType(const yaml::MapNode& map, sys::WStringView methodName, const Instance& instance);
		void writeMethodType(MethodType type, yaml::MapNode& map);
		void readMethodDeclaration(const yaml::MapNode& map, BaseMethod& method, const Instance& instance, bool referenceFlag);
		void writeMethodDeclaration(yaml::MapNode& map, const BaseMethod& method, bool referenceFlag);
		void writeAttributes(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes, yaml::MapNode& map, bool referenceFlag);
	}
}
