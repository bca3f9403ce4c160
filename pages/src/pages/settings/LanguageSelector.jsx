// The language selector: a field showing the current language over a list of all of them.
import { Check, ChevronDown, ChevronUp, Languages } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { Spinner } from '../../components/Spinner.jsx';
import { listStyle, useListPlacement } from '../../components/useListPlacement.js';
import { currentLanguageOption, flagImage, selectLanguage, supportedLanguages } from '../../i18n/index.js';
import { useLanguage } from '../../i18n/useLanguage.js';

export function LanguageSelector() {
  const { language, pending } = useLanguage();
  const [open, setOpen] = useState(false);
  const box = useRef(null);
  const list = useRef(null);
  const placement = useListPlacement(open, box, list);

  // A press anywhere outside the selector closes the list.
  useEffect(() => {
    if (!open) return undefined;
    const outside = (event) => {
      if (box.current && !box.current.contains(event.target)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);

  const current = currentLanguageOption(language);
  const choose = (code) => {
    setOpen(false);
    selectLanguage(code);
  };

  return (
    <div class="option-field language-selector" ref={box}>
      <button type="button" class="language-field" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span class="language-label">
          <strong class="language-flag-code">{current.flagCode}</strong>
          <span class="language-name">{current.name}</span>
          <span class="language-native">({current.native})</span>
        </span>
        <span class="language-field-icons">
          {pending === 'lang' ? <Spinner size={18} /> : <Languages size={18} aria-hidden="true" />}
          {open ? <ChevronUp size={18} aria-hidden="true" /> : <ChevronDown size={18} aria-hidden="true" />}
        </span>
      </button>
      {open ? (
        <div
          class={`option-list language-list list-${placement.side}`}
          role="listbox"
          ref={list}
          style={listStyle(placement)}
        >
          {supportedLanguages.map((option) => {
            const active = option.code === language;
            return (
              <button
                key={option.code}
                type="button"
                role="option"
                aria-selected={active}
                class={`option-row language-row${active ? ' active' : ''}`}
                onClick={() => choose(option.code)}
              >
                <span class="language-label">
                  <strong class="language-flag-code">{option.flagCode}</strong>
                  <span class="language-row-name">{option.name}</span>
                  <span class="language-native">({option.native})</span>
                </span>
                <span class="language-row-end">
                  <img class="language-flag" src={flagImage(option)} alt={option.flagCode} width="24" height="18" />
                  {active ? <Check size={16} aria-hidden="true" /> : null}
                </span>
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
