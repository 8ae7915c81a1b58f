#include "engine/Event/Binding/DelegateEntries.h"

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Jit/IntrinsicChecks.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <stdexcept>

namespace vl::event
{
	CommandDataDeclaration DelegateCleanupCommandData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Cleanup", &DelegateCleanupCommandData::cleanup, false));
		return CommandDataDeclaration(u"DelegateCleanup", std::move(entries), false, false);
	}

	namespace
	{
		std::u16string qualifiedName(const Delegate& delegate, std::u16string name)
		{
			return sys::format(u"{}::{}", delegate.GetInstance().GetName(), name);
		}

		// Where the node's code finds the delegate.
		struct DelegatePlace
		{
			TargetLocationNoLocal location;
			// The node works on its own instance: nothing pushed, no null check.
			bool self = false;
			// The instance reference was pushed and is the location's base.
			bool pushed = false;
		};

		// Pushes the instance attribute when the delegate is not static and the
		// node has one (an own-instance node works on the running object).
		DelegatePlace computeDelegatePlace(CompilationCallContext& context, const Delegate& delegate, const RuntimeBaseObject* runtime,
			bool hasInstance = true)
		{
			if (!runtime)
				throw std::logic_error(sys::format("Delegate '{}' has no linked record to compile against.", sys::toUtf8(delegate.GetName())));
			if (delegate.IsStatic())
				return DelegatePlace{StaticLocation{&static_cast<const RuntimeStaticDelegate&>(*runtime).GetStaticOffset(), 0}, false, false};
			const std::uint32_t offset = static_cast<const RuntimeInstanceDelegate&>(*runtime).GetOffset();
			if (!hasInstance || context.AccessInstanceObjectAttribute(0))
				return DelegatePlace{ThisLocation{offset}, true, false};
			return DelegatePlace{IndirectLocation{offset}, false, true};
		}

		std::uint32_t argumentSizeOf(const RuntimeBaseObject* runtime)
		{
			return runtime ? static_cast<const BaseRuntimeDelegate&>(*runtime).GetArgumentSize() : 0;
		}

		bool cleanupRequested(const CompilationCallContext& context)
		{
			const auto* data = dynamic_cast<const DelegateCleanupCommandData*>(context.GetCommandData());
			return data && data->cleanup;
		}

		Declaration::Delegates delegatePin(const char16_t* name, const Delegate& delegate)
		{
			Declaration::Delegates pins;
			pins.EmplaceBack(std::u16string(name), makeDelegateArguments(delegate.GetAttributes()));
			return pins;
		}
	}

	std::u16string makeBindDelegateName(const Delegate& delegate) { return qualifiedName(delegate, sys::format(u"BindTo{}", delegate.GetName())); }

	std::u16string makeUnbindDelegateName(const Delegate& delegate)
	{
		return qualifiedName(delegate, sys::format(u"UnbindFrom{}", delegate.GetName()));
	}

	std::u16string makeCallDelegateName(const Delegate& delegate, bool qualified)
	{
		std::u16string name = sys::format(u"Call{}", delegate.GetName());
		return qualified ? qualifiedName(delegate, std::move(name)) : name;
	}

	std::u16string makeGetDelegateValuesName(const Delegate& delegate)
	{
		return qualifiedName(delegate, sys::format(u"Get{}Values", delegate.GetName()));
	}

	BaseDelegateEntry::BaseDelegateEntry(TargetType targetType, Delegate& delegate, sys::WStringView word, bool intercom)
		: InstanceObjectBaseCallEntry<Delegate>(targetType, delegate, word, intercom, targetType == TargetType::Const, true)
	{
	}

	// Call

	CallDelegateRegistryEntry::CallDelegateRegistryEntry(Delegate& delegate, bool intercom)
		: InstanceObjectIntrinsicEntry<BaseDelegateEntry>(TargetType::Default, delegate, u"Call", intercom)
	{
		MarkPrivate();
	}

	Declaration CallDelegateRegistryEntry::GenerateDeclaration() const
	{
		return Declaration::CreateNonConst(makeCallDelegateName(GetObject(), IsIntercom()), MakeCallAttributes(GetObject().GetAttributes()), {});
	}

	std::optional<std::u16string> CallDelegateRegistryEntry::QueryPendingName() const { return makeCallDelegateName(GetObject(), IsIntercom()); }

	void CallDelegateRegistryEntry::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		const Delegate& delegate = GetObject();
		const RuntimeBaseObject* runtime = GetRuntime();
		const std::uint32_t argumentSize = argumentSizeOf(runtime);
		BytecodeGenerator& generator = context.Generator();
		const auto finish = [&]
		{
			if (argumentSize != 0)
				generator.WritePop(static_cast<std::uint8_t>(argumentSize));
			context.ReleaseLocals();
			context.CallOutputSlot(0);
		};
		if (!IsIntercom() || delegate.IsStatic())
		{
			const DelegatePlace place = computeDelegatePlace(context, delegate, runtime, false);
			context.AccessAttributes();
			generator.WriteCallDelegate(place.location);
			finish();
			return;
		}
		const std::uint32_t offset = static_cast<const RuntimeInstanceDelegate&>(*runtime).GetOffset();
		context.GenerateNullCheckedCallAuto(
			[&](bool self, bool finishedByContext)
			{
				generator.WriteCallDelegate(self ? TargetLocationNoLocal(ThisLocation{offset}) : TargetLocationNoLocal(IndirectLocation{offset}));
				if (!finishedByContext)
					finish();
			},
			argumentSize);
	}

	// Bind and unbind

	namespace
	{
		void compileChangeDelegate(CompilationCallContext& context, const Delegate& delegate, const RuntimeBaseObject* runtime, bool add)
		{
			const DelegatePlace place = computeDelegatePlace(context, delegate, runtime);
			context.TryGenerateNullCheckedCallIfNotSelf(place.self,
				[&]
				{
					context.AccessDelegate(0);
					if (add)
						context.Generator().WriteAddDelegate(place.location);
					else
						context.Generator().WriteRemoveDelegate(place.location);
				},
				nullptr);
		}
	}

	BindDelegateRegistryEntry::BindDelegateRegistryEntry(Delegate& delegate)
		: InstanceObjectIntrinsicEntry<BaseDelegateEntry>(TargetType::Default, delegate, u"BindTo", true)
	{
	}

	sys::Pointer<BaseCommandData> BindDelegateRegistryEntry::OnCreateData() const { return sys::makePointer<DelegateCleanupCommandData>(); }

	Declaration BindDelegateRegistryEntry::GenerateDeclaration() const
	{
		return Declaration::CreateNonConst(makeBindDelegateName(GetObject()), MakeCallAttributes({}), {}, delegatePin(u"Delegate", GetObject()));
	}

	std::optional<std::u16string> BindDelegateRegistryEntry::QueryPendingName() const { return makeBindDelegateName(GetObject()); }

	void BindDelegateRegistryEntry::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		compileChangeDelegate(context, GetObject(), GetRuntime(), true);
		context.ReleaseLocals();
		context.CallOutputSlot(0);
		if (cleanupRequested(context))
			context.AddInstanceCleanupHandler([&](CompilationCallContext& cleanup) { compileChangeDelegate(cleanup, GetObject(), GetRuntime(), false); });
	}

	UnbindDelegateRegistryEntry::UnbindDelegateRegistryEntry(Delegate& delegate)
		: InstanceObjectIntrinsicEntry<BaseDelegateEntry>(TargetType::Default, delegate, u"UnbindFrom", true)
	{
	}

	Declaration UnbindDelegateRegistryEntry::GenerateDeclaration() const
	{
		return Declaration::CreateNonConst(makeUnbindDelegateName(GetObject()), MakeCallAttributes({}), {}, delegatePin(u"Delegate", GetObject()));
	}

	std::optional<std::u16string> UnbindDelegateRegistryEntry::QueryPendingName() const { return makeUnbindDelegateName(GetObject()); }

	void UnbindDelegateRegistryEntry::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		compileChangeDelegate(context, GetObject(), GetRuntime(), false);
		context.ReleaseLocals();
		context.CallOutputSlot(0);
	}

	// Get values

	GetDelegateValuesEntry::GetDelegateValuesEntry(Delegate& delegate)
		: InstanceObjectIntrinsicEntry<BaseDelegateEntry>(TargetType::Default, delegate, u"GetValues", true)
	{
		MarkPrivate();
	}

	Declaration GetDelegateValuesEntry::GenerateDeclaration() const
	{
		Declaration::Outputs outputs;
		outputs.EmplaceBack(u"foreach", false);
		outputs.EmplaceBack(u"done", false);
		Declaration::Inputs inputs;
		inputs.EmplaceBack(u"");
		return Declaration(makeGetDelegateValuesName(GetObject()), std::move(inputs), std::move(outputs), MakeCallAttributes({}), {}, {},
			delegatePin(u"Delegate", GetObject()));
	}

	std::optional<std::u16string> GetDelegateValuesEntry::QueryPendingName() const { return makeGetDelegateValuesName(GetObject()); }

	void GetDelegateValuesEntry::OnCheckCustomCompileErrors(CompilationErrorContext& context) const
	{
		impl::checkBlockBodyErrors(context, static_cast<std::uint8_t>(impl::BlockBodyMode::Unknown));
	}

	void GetDelegateValuesEntry::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		if (!context.IsOutputConnected(0))
		{
			context.ReleaseLocals();
			context.CallOutputSlot(1);
			return;
		}
		BytecodeGenerator& generator = context.Generator();
		const DelegatePlace place = computeDelegatePlace(context, GetObject(), GetRuntime());
		// Each round reloads the instance the delegate lives in.
		LocalLocation base;
		if (place.pushed)
		{
			base = context.MakeLocalVariable(LocalVariableType::MakeReference(core::TypeId()));
			generator.WriteStoreDword(base);
		}
		const auto reloadBase = [&]
		{
			if (place.pushed)
				generator.WriteLoadDword(base);
		};
		PathState state;
		{
			CompilationScopeContext scope = context.BeginScope();
			const core::TypeId intType(core::VariableType::Int);
			const LocalLocation count = context.MakeLocalVariable(LocalVariableType(intType), false, false);
			const LocalLocation index = context.MakeLocalVariable(LocalVariableType(intType), false, false);
			reloadBase();
			generator.WriteLoadDelegateSize(place.location);
			generator.WriteStoreWord(TargetLocation(count));
			generator.WritePushIntConst(0);
			generator.WriteStoreWord(TargetLocation(index));

			sys::Pointer<Label> test = generator.BeginWriteJump();
			const Label& body = generator.AddLabel(false);
			if (const std::optional<ReturnTarget> pin = context.MakeDelegateReturnTarget(0, false))
			{
				// The base (when pushed) goes under the index, which the load takes off the top.
				reloadBase();
				generator.WriteLoadWord(TargetLocation(index));
				generator.WriteLoadDelegateValue(place.location);
				generator.WriteStoreQword(pin->location);
				context.MarkTargetInitialized(*pin);
			}
			const PathState round = scope.CompileOutputSlot(0);
			if (!round.HasLeftFrame())
				generator.WriteIncrementLocalInt(index);
			generator.PlaceLabel(std::move(test));
			generator.WriteLoadWord(TargetLocation(index));
			generator.WriteLoadWord(TargetLocation(count));
			generator.WriteLessWord();
			generator.WriteJumpIf(body);
		}
		context.ReleaseLocals(state);
		context.CallOutputSlot(1);
	}

	// Native delegates

	namespace impl
	{
		namespace
		{
			Declaration userDelegateDeclaration(std::u16string name, const OwnerData& owner, DelegateDeclaration::Arguments arguments)
			{
				Declaration::Attributes attributes;
				if (owner.attribute)
					attributes.EmplaceBack(*owner.attribute);
				Declaration::Delegates pins;
				pins.EmplaceBack(std::u16string(u"delegate"), std::move(arguments));
				return Declaration::CreateNonConst(std::move(name), std::move(attributes), {}, std::move(pins));
			}
		}

		BaseUserDelegateEntry::BaseUserDelegateEntry(std::u16string name, std::uint32_t offset, const OwnerData& owner,
			DelegateDeclaration::Arguments arguments, DelegateDeclarationFunction dynamicDeclaration)
			: BaseBindRegistryEntry(TargetType::Default, NO_WATCHED_SLOT, false, SourceDefinition{},
				  userDelegateDeclaration(std::move(name), owner, std::move(arguments))),
			  m_offset(offset), m_loadOwner(owner.loadOwner), m_dynamicDeclaration(std::move(dynamicDeclaration))
		{
			MarkAsBind();
		}

		void BaseUserDelegateEntry::OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const
		{
			if (m_dynamicDeclaration)
				m_dynamicDeclaration(context, declaration);
		}

		void BaseUserDelegateEntry::OnCompile(CompilationContext& context) const
		{
			CompilationCallContext call(context, context.BeginCall());
			OnCompileDelegate(call, m_offset);
		}

		BindUserDelegateEntry::BindUserDelegateEntry(std::u16string name, std::uint32_t offset, const OwnerData& owner,
			DelegateDeclaration::Arguments arguments, DelegateDeclarationFunction dynamicDeclaration, sys::StringView bindNative)
			: BaseUserDelegateEntry(std::move(name), offset, owner, std::move(arguments), std::move(dynamicDeclaration)), m_bindNative(bindNative)
		{
		}

		sys::Pointer<BaseCommandData> BindUserDelegateEntry::OnCreateData() const { return sys::makePointer<DelegateCleanupCommandData>(); }

		void BindUserDelegateEntry::OnCompileDelegate(CompilationCallContext& context, std::uint32_t offset) const
		{
			BytecodeGenerator& generator = context.Generator();
			const TargetLocationNoLocal member{IndirectLocation{offset}};
			LoadOwner(context);
			if (!m_bindNative.IsEmpty())
			{
				generator.WriteLoadAsRef(member);
				context.AccessDelegate(0);
				generator.WriteCallNative(m_bindNative);
			}
			else
			{
				context.AccessDelegate(0);
				generator.WriteAddDelegate(member);
			}
			context.HandleReturnCheckedCall({}, {});
			if (cleanupRequested(context))
				context.AddInstanceCleanupHandler(
					[&](CompilationCallContext& cleanup)
					{
						LoadOwner(cleanup);
						cleanup.AccessDelegate(0);
						cleanup.Generator().WriteRemoveDelegate(member);
					});
		}

		UnbindUserDelegateEntry::UnbindUserDelegateEntry(std::u16string name, std::uint32_t offset, const OwnerData& owner,
			DelegateDeclaration::Arguments arguments, DelegateDeclarationFunction dynamicDeclaration)
			: BaseUserDelegateEntry(std::move(name), offset, owner, std::move(arguments), std::move(dynamicDeclaration))
		{
		}

		void UnbindUserDelegateEntry::OnCompileDelegate(CompilationCallContext& context, std::uint32_t offset) const
		{
			LoadOwner(context);
			context.AccessDelegate(0);
			context.Generator().WriteRemoveDelegate(TargetLocationNoLocal(IndirectLocation{offset}));
			context.HandleReturnCheckedCall({}, {});
		}

		void registerBindDelegateImpl(std::uint32_t offset, const OwnerData& owner, sys::WStringView ownerName, sys::WStringView delegateName,
			sys::WStringView category, DelegateDeclaration::Arguments&& arguments, DelegateDeclarationFunction dynamicDeclaration,
			sys::StringView bindNative)
		{
			DelegateDeclaration::Arguments unbindArguments = arguments;
			Registry::Register(GLOBAL_SCOPE,
				sys::SharedPtr<RegistryEntry>(new BindUserDelegateEntry(sys::format(u"BindTo{}::{}", ownerName, delegateName), offset, owner,
					std::move(arguments), dynamicDeclaration, bindNative)),
				category);
			Registry::Register(GLOBAL_SCOPE,
				sys::SharedPtr<RegistryEntry>(new UnbindUserDelegateEntry(sys::format(u"UnbindFrom{}::{}", ownerName, delegateName), offset, owner,
					std::move(unbindArguments), std::move(dynamicDeclaration))),
				category);
		}
	}
}
