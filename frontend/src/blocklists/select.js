// The hidden block-list select that holds the selection for the rest of the main screen. Choosing
// goes through the select's change event, which the start panel's selection handling listens to;
// the automatic choice of a list is the start panel's.
import { appData } from '../app/state.js';
import { byId } from '../app/dom.js';
import { translate } from '../i18n/index.js';

let lastOptions = '';

export const selectedBlocklistId = () => byId('blocklist-select')?.value || null;

export function renderBlocklistSelect() {
  const select = byId('blocklist-select');
  if (!select) return;
  const options = [
    ['', translate('selectionPromptOption')],
    ...appData.blocklists.map((list) => [
      list.id,
      `${list.name}${appData.activeBlocks.some((b) => b.blocklistId === list.id) ? translate('runningSuffix') : ''}`,
    ]),
  ];
  const signature = JSON.stringify(options);
  if (signature === lastOptions) return;
  const value = select.value;
  select.replaceChildren(
    ...options.map(([id, text]) => {
      const option = document.createElement('option');
      option.value = id;
      option.textContent = text;
      return option;
    }),
  );
  select.value = options.some(([id]) => id === value) ? value : '';
  lastOptions = signature;
}

export function chooseBlocklist(id) {
  const select = byId('blocklist-select');
  if (!select) return;
  renderBlocklistSelect();
  select.value = id ?? '';
  select.dispatchEvent(new Event('change', { bubbles: true }));
}
